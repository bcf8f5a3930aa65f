/*
 * Checks three things against each other: what the filter catalogue offers, what the list of
 * attached filters shows, and what the engine producer really holds. init() gives each test a new
 * FilterController and adds made-up descriptions to its catalogue. A test then builds a producer,
 * hands it to the controller or straight to the list model, and adds filters by looking up their
 * descriptions by object name. Results are read twice where it matters, from the model's rows and
 * from the engine's services. The settings and the Controller singleton live as long as the
 * process, so init() also resets the ones the tests change.
 */
#include <QtTest>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "analysisfiles.h"
#include "controllers/filtercontroller.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;
using ProducerPtr = std::unique_ptr<Mlt::Producer>;

namespace {

// A description made in code: "id" is its object name, `kinds` a set of letters:
// g needs the GPU, a audio, l link, h hidden, c clip only, i not GPU compatible,
// t has a GPU alternative, f favourite, 1 single instance.
QmlMetadata* describe(const QString& id, const QString& service, const QString& kinds, const QString& name = {})
{
    auto meta = new QmlMetadata;
    meta->setObjectName(id);
    meta->set_mlt_service(service);
    // Without a name of its own a description is named after its id, so one expected list can be
    // compared both with the names the rows show and with the "kadrion:filter" values in the
    // engine.
    meta->setName(name.isEmpty() ? id : name);
    meta->setNeedsGPU(kinds.contains('g'));
    meta->setIsAudio(kinds.contains('a'));
    meta->setType(kinds.contains('l') ? QmlMetadata::Link : QmlMetadata::Filter);
    meta->setIsHidden(kinds.contains('h'));
    meta->setIsClipOnly(kinds.contains('c'));
    // The letters i and 1 work the other way round: they take an ability away. An empty `kinds`
    // therefore gives a visible, GPU-compatible picture filter that can be added many times.
    meta->setIsGpuCompatible(!kinds.contains('i'));
    if (kinds.contains('t'))
        meta->setGpuAlt("movit.blur");
    meta->setAllowMultiple(!kinds.contains('1'));
    if (kinds.contains('f'))
        meta->setIsFavorite(true);
    return meta;
}

// Builds a producer of 250 frames. Any word other than "chain", "track" and "output" ends in the
// last branch, so "clip" means a plain colour producer only by being the fallback.
ProducerPtr makeProducer(const QString& kind)
{
    Mlt::Profile& profile = Controller::singleton().profile();
    ProducerPtr producer;
    if (kind == "chain")
        producer.reset(new Mlt::Chain(profile, "color", "red"));
    else if (kind == "track")
        producer.reset(new Mlt::Playlist(profile));
    else if (kind == "output")
        producer.reset(new Mlt::Tractor(profile));
    else
        producer.reset(new Mlt::Producer(profile, "color", "red"));
    // Apart from being a tractor, the output also carries this property, which has to be there
    // before the producer is handed to the controller.
    if (kind == "output")
        producer->set("kadrion", 1);
    producer->set("length", 250);
    // In and out are both inclusive, so 0 to 249 covers the whole length of 250 frames.
    producer->set_in_and_out(0, 249);
    return producer;
}

// Reads the rows through the model's own data(), in the order a view would show them, so it
// reflects the model's idea of the list and not the engine's.
QStringList rowNames(AttachedFiltersModel* model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->data(model->index(row), Qt::DisplayRole).toString();
    return names;
}

// The user filters and links of a producer in engine order, by "kadrion:filter".
QStringList engineNames(Mlt::Producer& producer)
{
    QStringList names;
    // Only a chain can hold links, and they are listed before the filters because the rows are
    // expected in that order too.
    if (producer.type() == mlt_service_chain_type) {
        Mlt::Chain chain(producer);
        for (int i = 0; i < chain.link_count(); ++i) {
            // link() and filter() return a new wrapper that the caller has to delete; the
            // unique_ptr does so on each pass, while the engine keeps its own object.
            std::unique_ptr<Mlt::Link> link(chain.link(i));
            names << QString::fromUtf8(link->get("kadrion:filter"));
        }
    }
    for (int i = 0; i < producer.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(producer.filter(i));
        // Filters marked "_loader" are skipped, so the result can be shorter than filter_count():
        // a loader filter, videoB and audioC count as three filters but give two names.
        if (!filter->get_int("_loader"))
            names << QString::fromUtf8(filter->get("kadrion:filter"));
    }
    return names;
}

} // namespace

// The filter catalogue, the attached filters of a producer and the controller that
// ties them together, on real engine producers and the shipped descriptions.
class TestFilterController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FilterController> m_controller;

    MetadataModel* catalogue() { return m_controller->metadataModel(); }
    AttachedFiltersModel* attached() { return m_controller->attachedModel(); }

    QmlMetadata* add(const QString& id, const QString& service, const QString& kinds)
    {
        // This only registers a description. Nothing reaches a producer until the id is looked up
        // and passed to the attached model's add().
        QmlMetadata* meta = describe(id, service, kinds);
        m_controller->addMetadata(meta);
        return meta;
    }

    // Attaches in the order given, to whichever producer the attached model holds at that moment.
    // So setProducer() has to come first, and each id has to be in the catalogue already.
    void addAll(const QStringList& ids)
    {
        for (const QString& id : ids)
            attached()->add(catalogue()->findByObjectName(id));
    }

private slots:
    void initTestCase()
    {
        // Both calls act on the whole process and run once, ahead of init(), where the first
        // FilterController is made and the QML descriptions are read.
        Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
    }

    void init()
    {
        Controller::singleton().close();
        // The settings survive from test to test: visibility() changes the GPU one and
        // outputQuestionCanBeTurnedOff() clears the other. They are set before the controller is
        // made because its catalogue takes the GPU setting at construction.
        KadrionSettings::singleton().setPlayerGPU(false);
        KadrionSettings::singleton().setAskOutputFilter(true);
        m_controller.reset(new FilterController);
        // The shipped descriptions load on the first pass of the event loop.
        QCoreApplication::processEvents();
        // Makes sure the shipped descriptions have arrived before the test's own are added. If a
        // check fails in init(), Qt Test does not run the test function.
        QVERIFY(catalogue()->findByObjectName("affineSizePosition"));
        // The kinds come in pairs, so placement() can add a second filter to a group that already
        // has one. The GPU pair uses the brightness service: its place in the list follows from
        // the description's flag, and no GPU filter has to be created.
        add("gpuA", "brightness", "g");
        add("gpuNew", "brightness", "g");
        add("videoB", "gamma", "");
        add("videoNew", "gamma", "");
        add("audioC", "volume", "a");
        add("audioNew", "volume", "a");
        add("linkX", "timeremap", "l");
        add("linkNew", "timeremap", "l");
        add("single", "sepia", "1");
    }

    void cleanup()
    {
        // Dropping the controller here means it is gone before the next init() closes the
        // singleton.
        m_controller.reset();
    }

    void visibility_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<QString>("producer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("visible");

        // The mode travels through the table as an int, and visibility() casts it back to the
        // enum.
        const int all = MetadataModel::NoFilter;
        // The expected names are in alphabetical order, not in the order visibility() adds them,
        // so each row checks the sorting as well. The entries marked h appear in no row. Here
        // "gpu" is missing because it needs the GPU, and "remap" because a link needs a chain.
        QTest::newRow("CPU clip, everything")
            << false << "clip" << all << "" << QStringList{"clipOnly", "cpuOnly", "plain", "sound", "withAlt"};
        // With the GPU on, "gpu" comes in while "cpuOnly" and "withAlt" drop out, the first for
        // not being GPU compatible, the second for having a GPU alternative.
        QTest::newRow("GPU clip, everything")
            << true << "clip" << all << "" << QStringList{"clipOnly", "gpu", "plain", "sound"};
        QTest::newRow("chain shows links")
            << false << "chain" << all << "" << QStringList{"clipOnly", "cpuOnly", "plain", "remap", "sound", "withAlt"};
        QTest::newRow("track hides clip-only")
            << false << "track" << all << "" << QStringList{"cpuOnly", "plain", "sound", "withAlt"};
        QTest::newRow("output hides clip-only")
            << false << "output" << all << "" << QStringList{"cpuOnly", "plain", "sound", "withAlt"};
        QTest::newRow("favourites") << false << "clip" << int(MetadataModel::FavoritesFilter) << ""
                                    << QStringList{"plain"};
        // Run on a chain, where "remap" could be shown, so its absence proves that the video mode
        // leaves out links as well as audio filters.
        QTest::newRow("video") << false << "chain" << int(MetadataModel::VideoFilter) << ""
                               << QStringList{"clipOnly", "cpuOnly", "plain", "withAlt"};
        QTest::newRow("audio") << false << "clip" << int(MetadataModel::AudioFilter) << "" << QStringList{"sound"};
        QTest::newRow("links") << false << "chain" << int(MetadataModel::LinkFilter) << "" << QStringList{"remap"};
        // "plain" is the only favourite and has no letter o, so these hits show that a search
        // looks past the favourites. "sound" matching a capital O shows that case does not count.
        QTest::newRow("search ignores the mode, not the mask")
            << false << "clip" << int(MetadataModel::FavoritesFilter) << "O" << QStringList{"clipOnly", "cpuOnly", "sound"};
    }

    // A catalogue of its own per row: the GPU part of the mask is fixed at construction.
    void visibility()
    {
        QFETCH(bool, gpu);
        QFETCH(QString, producer);
        QFETCH(int, mode);
        QFETCH(QString, search);
        QFETCH(QStringList, visible);

        KadrionSettings::singleton().setPlayerGPU(gpu);
        // No pass of the event loop is made between here and the reading of the rows, so the
        // shipped descriptions stay out and the expected lists need to name only the entries
        // below.
        FilterController controller;
        const QList<QPair<QString, QString>> entries{
            {"plain", "f"}, {"sound", "a"}, {"hidden", "h"}, {"clipOnly", "c"}, {"cpuOnly", "i"},
            {"withAlt", "t"}, {"gpu", "g"}, {"remap", "l"}, {"gpuWithAlt", "gth"}};
        for (const auto& entry : entries)
            controller.addMetadata(describe(entry.first, "brightness", entry.second));
        // A description that needs the GPU itself does not get the flag for having a GPU
        // alternative, even if it names one. Otherwise the flag that hides "withAlt" in GPU mode
        // would hide GPU filters too.
        QCOMPARE(MetadataModel::itemFlags(describe("x", "brightness", "gt")) & MetadataModel::GpuAlternativeFlag,
                 0u);
        ProducerPtr selected = makeProducer(producer);
        // The kind of producer decides part of what is shown: clip-only entries go for a track or
        // an output, and links come in for a chain.
        controller.setProducer(selected.get());
        MetadataModel* model = controller.metadataModel();
        model->setFilter(MetadataModel::MetadataFilter(mode));
        model->setSearch(search);

        QStringList names;
        // The model keeps a row for each entry, hidden ones included, so rowCount() alone says
        // nothing about what is shown and isVisible() has to be asked for each row.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->isVisible(row))
                names << model->get(row)->name();
        }
        QCOMPARE(names, visible);
    }

    void placement_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("expected");

        // One filter from each group, in the order the list keeps them: GPU, video, audio. A new
        // filter goes to the end of its own group, so gpuNew lands at index 1, videoNew at 2 and
        // audioNew at 3.
        const QStringList three{"gpuA", "videoB", "audioC"};
        QTest::newRow("GPU after the GPU filters")
            << "clip" << three << "gpuNew" << QStringList{"gpuA", "gpuNew", "videoB", "audioC"};
        QTest::newRow("video before the audio filters")
            << "clip" << three << "videoNew" << QStringList{"gpuA", "videoB", "videoNew", "audioC"};
        QTest::newRow("audio last") << "clip" << three << "audioNew"
                                    << QStringList{"gpuA", "videoB", "audioC", "audioNew"};
        // There is no video filter to go behind, so the new one takes index 0, still ahead of the
        // audio group.
        QTest::newRow("video first before audio")
            << "clip" << QStringList{"audioC"} << "videoNew" << QStringList{"videoNew", "audioC"};
        QTest::newRow("link after the links") << "chain" << QStringList{"linkX", "videoB"} << "linkNew"
                                              << QStringList{"linkX", "linkNew", "videoB"};
        QTest::newRow("filter after a link")
            << "chain" << QStringList{"linkX"} << "videoNew" << QStringList{"linkX", "videoNew"};
        // A plain producer cannot hold a link, so the add has to leave both the list and the
        // engine as they were.
        QTest::newRow("link on a plain clip") << "clip" << QStringList{"videoB"} << "linkNew" << QStringList{"videoB"};
    }

    void placement()
    {
        QFETCH(QString, producer);
        QFETCH(QStringList, existing);
        QFETCH(QString, added);
        QFETCH(QStringList, expected);

        ProducerPtr clip = makeProducer(producer);
        // The producer goes straight to the list model and not through the controller, and the
        // expected lists contain none of the default filters that the controller adds to a fresh
        // clip.
        attached()->setProducer(clip.get());
        addAll(existing);
        attached()->add(catalogue()->findByObjectName(added));

        QCOMPARE(rowNames(attached()), expected);
        // The model and the engine keep their order separately, so a filter put at the wrong
        // engine index could still look right in the rows. Comparing both catches that.
        QCOMPARE(engineNames(*clip), expected);
        // The list read back from the engine is the same.
        attached()->setProducer(clip.get());
        QCOMPARE(rowNames(attached()), expected);
    }

    void loaderFiltersAreNotRows()
    {
        ProducerPtr clip = makeProducer("chain");
        Mlt::Filter loader(Controller::singleton().profile(), "brightness");
        // Marked and attached before the model sees the producer, so it sits at engine index 0,
        // ahead of whatever the model adds.
        loader.set("_loader", 1);
        clip->Service::attach(loader);
        attached()->setProducer(clip.get());
        addAll({"linkX", "videoB", "audioC"});
        QCOMPARE(attached()->rowCount(), 3);
        // Rows count links first, then filters without the loader's. The engine has links [linkX]
        // and filters [loader, videoB, audioC]. So row 0 is link 0 and no filter, hence -1; row 1
        // is filter 1 and row 2 is filter 2: the row less one link, plus one loader filter.
        QCOMPARE(attached()->mltLinkIndex(0), 0);
        QCOMPARE(attached()->mltFilterIndex(0), -1);
        QCOMPARE(attached()->mltFilterIndex(1), 1);
        QCOMPARE(attached()->mltFilterIndex(2), 2);
        // The additions must not have pushed the loader's filter from its first place.
        std::unique_ptr<Mlt::Filter> first(clip->filter(0));
        QCOMPARE(first->get_int("_loader"), 1);

        // Links and filters do not trade places; filters move among themselves.
        QVERIFY(!attached()->move(0, 2));
        // Row 2, audioC, moves to row 1 and videoB slides down to 2. In the engine this is filter
        // 2 going to 1, still behind the loader's filter.
        QVERIFY(attached()->move(2, 1));
        QCOMPARE(rowNames(attached()), (QStringList{"linkX", "audioC", "videoB"}));
        QVERIFY(!attached()->move(1, 1));
        // The last argument of moveRows() is the row to insert before. Putting row 1 before row 2
        // leaves it where it is, and Qt does not allow beginMoveRows() for such a move, so the
        // answer has to be false.
        QVERIFY(!attached()->moveRows({}, 1, 1, {}, 2));
        QCOMPARE(engineNames(*clip), (QStringList{"linkX", "audioC", "videoB"}));
    }

    // A stabilise filter analyses the frames that pass through it until it has
    // results; it writes them where the program says, not into the working folder.
    void stabiliseWritesIntoTheProgramsFolder()
    {
        add("stab", "vidstab", "");
        ProducerPtr clip = makeProducer("clip");
        attached()->setProducer(clip.get());
        addAll({"stab"});
        // The new filter is attached last, so it is fetched from the end; the service name is
        // checked next to be sure it is the right one.
        std::unique_ptr<Mlt::Filter> filter(clip->filter(clip->filter_count() - 1));
        QCOMPARE(QString(filter->get("mlt_service")), QString("vidstab"));
        const QString output = QString::fromUtf8(filter->get("filename"));
        QCOMPARE(QFileInfo(output).absolutePath(), AnalysisFiles::folder());

        QTemporaryDir working;
        const QString before = QDir::currentPath();
        // An empty folder becomes the working one, so any file the filter drops there by itself
        // shows up in the listing at the end.
        QVERIFY(QDir::setCurrent(working.path()));
        for (int i = 0; i < 5; ++i) {
            clip->seek(i);
            std::unique_ptr<Mlt::Frame> frame(clip->get_frame());
            // get_image() takes the wanted format and size and may change them to what it
            // delivers, so they are set afresh for each frame. Asking for the image is also what
            // makes the filter work; fetching the frame alone does not.
            mlt_image_format format = mlt_image_yuv422;
            int width = 64;
            int height = 48;
            QVERIFY(frame->get_image(format, width, height));
        }
        // The working folder belongs to the whole process, so it is put back before the
        // comparison, which leaves the function if it fails.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(QDir(working.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void checkStateTogglesDisable()
    {
        ProducerPtr clip = makeProducer("clip");
        attached()->setProducer(clip.get());
        addAll({"videoB"});
        // Created after the filter is added, so the count covers only what setData() causes.
        QSignalSpy changed(attached(), &AttachedFiltersModel::changed);
        const QModelIndex row = attached()->index(0);
        QCOMPARE(attached()->data(row, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The row is already checked and is sent Checked again, yet it ends up unchecked: the
        // write flips the present state instead of taking the value it is given.
        QVERIFY(attached()->setData(row, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(attached()->data(row, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        std::unique_ptr<Mlt::Filter> filter(clip->filter(0));
        // The check box and the engine's property are opposites: unchecked in the list is
        // "disable" set to 1.
        QCOMPARE(filter->get_int("disable"), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!attached()->setData(row, Qt::Checked, Qt::DisplayRole));
    }

    void secondSingleFilterIsRefused()
    {
        ProducerPtr clip = makeProducer("clip");
        m_controller->setProducer(clip.get());
        addAll({"single", "videoB"});
        QSignalSpy status(m_controller.get(), &FilterController::statusChanged);
        attached()->add(catalogue()->findByObjectName("single"));
        QCOMPARE(attached()->rowCount(), 2);
        QCOMPARE(status.count(), 1);
        // The word "single" in the message is the description's name, which describe() took from
        // its id.
        QCOMPARE(status.first().first().toString(), QString("Only one single filter is allowed."));
        // The refusal selects the filter that is already there: row 0 holds "single", although
        // videoB was added after it.
        QCOMPARE(m_controller->currentIndex(), 0);
    }

    void outputQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        // Two rows stand for videoB, added on yes, and audioC, added afterwards without a
        // question. On a refusal audioC is not tried and nothing may remain.
        QTest::newRow("yes") << "yes" << 2;
        QTest::newRow("no") << "no" << 0;
        QTest::newRow("escape means no") << "escape" << 0;
    }

    // Asked once per empty output; the second filter goes on without a question.
    void outputQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(int, rows);

        ProducerPtr output = makeProducer("output");
        m_controller->setProducer(output.get());
        bool asked = false;
        // Prepared before add(), because the question is modal and add() does not return until it
        // has been answered.
        TestSupport::answerNext<QMessageBox>(
            [answer](QMessageBox* box) {
                // Sent as a key press, so the box itself has to work out which button Escape
                // stands for.
                if (answer == "escape")
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
            },
            &asked);
        attached()->add(catalogue()->findByObjectName("videoB"));
        QVERIFY(asked);
        if (rows) {
            // Were the question asked again, this closes it and says so.
            bool askedAgain = false;
            QTimer guard;
            guard.setSingleShot(true);
            // The timer can fire only while an event loop runs. A second question would run one,
            // and closing the box from here turns a hanging test into a failed check. Without a
            // question, the timer goes out of scope with the block.
            connect(&guard, &QTimer::timeout, [&askedAgain] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    askedAgain = true;
                    dialog->close();
                }
            });
            guard.start(200);
            attached()->add(catalogue()->findByObjectName("audioC"));
            QVERIFY(!askedAgain);
        }
        QCOMPARE(attached()->rowCount(), rows);
        // The engine is counted too, so a refused filter cannot linger on the output without a
        // row.
        QCOMPARE(output->filter_count(), rows);
    }

    void outputQuestionCanBeTurnedOff()
    {
        ProducerPtr output = makeProducer("output");
        m_controller->setProducer(output.get());
        TestSupport::answerNext<QMessageBox>([](QMessageBox* box) {
            // The box is ticked first because the click on No ends the question. That No still
            // counts for the current filter; only later additions go ahead unasked.
            box->checkBox()->setChecked(true);
            box->button(QMessageBox::No)->click();
        });
        attached()->add(catalogue()->findByObjectName("videoB"));
        QCOMPARE(attached()->rowCount(), 0);
        QVERIFY(!KadrionSettings::singleton().askOutputFilter());
        // No answer is prepared this time, since no question may come. init() turns the setting on
        // again for the next test.
        attached()->add(catalogue()->findByObjectName("videoB"));
        QCOMPARE(attached()->rowCount(), 1);
    }

    void freshClipGetsDefaultFilters_data()
    {
        QTest::addColumn<bool>("withLoaderFilter");
        QTest::newRow("no filters") << false;
        // Filters put there by the loader are not the user's, so a clip that has only those still
        // counts as fresh.
        QTest::newRow("only the loader's filters") << true;
    }

    void freshClipGetsDefaultFilters()
    {
        QFETCH(bool, withLoaderFilter);
        ProducerPtr clip = makeProducer("clip");
        Mlt::Filter loader(Controller::singleton().profile(), "brightness");
        if (withLoaderFilter) {
            loader.set("_loader", 1);
            clip->attach(loader);
        }
        m_controller->setProducer(clip.get());
        // The default filters come after a delay and through the event loop, so the count is
        // polled for up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(attached()->rowCount(), 2, 5000);
        QCOMPARE(attached()->getMetadata(0)->uniqueId(), QString("affineSizePosition"));
        QCOMPARE(attached()->getMetadata(1)->uniqueId(), QString("avfilter.lut3d"));
        // The filter added last stays selected, here row 1.
        QCOMPARE(m_controller->currentIndex(), 1);

        const QString xml = Controller::singleton().XML(clip.get());
        const int affine = xml.indexOf("<property name=\"mlt_service\">affine</property>");
        const int lut = xml.indexOf("<property name=\"mlt_service\">avfilter.lut3d</property>");
        // indexOf() gives -1 for text it does not find, so this check and the next prove that both
        // services were written, and in the order of the rows.
        QVERIFY(affine > 0);
        QVERIFY(lut > affine);
        QVERIFY(xml.contains("<property name=\"kadrion:filter\">affineSizePosition</property>"));
    }

    void defaultFiltersComeOnOnlyWhenTheyChangeThePicture_data()
    {
        const Mlt::Profile& profile = Controller::singleton().profile();
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("identity");
        QTest::newRow("LUT given a file") << 1 << "av.file" << "look.cube" << "";
        // The five numbers are x, y, width, height and opacity. What changes nothing in pixels is
        // a box of exactly the profile's size at full opacity, so it is built from the profile.
        QTest::newRow("Size and Position given a box") << 0 << "transition.rect" << "10 20 300 200 1"
                                                      << QString("0 0 %1 %2 1").arg(profile.width()).arg(profile.height());
        // Both boxes cover the whole frame and differ in opacity alone, and the rule has to
        // understand percentages as well as pixels.
        QTest::newRow("Size and Position half seen") << 0 << "transition.rect" << "0% 0% 100% 100% 50%"
                                                    << "0% 0% 100% 100% 100%";
    }
    void defaultFiltersComeOnOnlyWhenTheyChangeThePicture()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, identity);
        QTemporaryDir dir;
        // The table can hold only a bare file name, as the folder does not exist before the test
        // runs; here it becomes a full path to a real file.
        if (name == "av.file") {
            value = dir.filePath(value);
            // A cube of size 2 needs 2 x 2 x 2 = 8 lines, red changing fastest. Each corner maps
            // to itself, and the filter is still expected to come on: having a file is what
            // counts, not its content.
            TestSupport::writeFile(value, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        }
        ProducerPtr clip = makeProducer("clip");
        m_controller->setProducer(clip.get());
        QTRY_COMPARE_WITH_TIMEOUT(attached()->rowCount(), 2, 5000);
        const QModelIndex index = attached()->index(row);
        std::unique_ptr<Mlt::Service> service(attached()->getService(row));
        // Puts two separate things side by side: what the user sees in the check box and what the
        // engine does by its "disable" property.
        auto state = [&] {
            return QString("%1 %2").arg(attached()->data(index, Qt::CheckStateRole).toInt() == Qt::Checked ? "shown on"
                                                                                                           : "shown off")
                .arg(service->get_int("disable") ? "off" : "on");
        };
        // Changing nothing, it is off in the engine and on for the user.
        QCOMPARE(state(), QString("shown on off"));
        m_controller->setCurrentFilter(row);
        QTRY_VERIFY(m_controller->currentFilter());
        QmlFilter* filter = m_controller->currentFilter();
        // Set through the QmlFilter, as a panel would do it, and not on the service directly; this
        // is the path on which the on or off state is worked out again.
        filter->set(name, value);
        QCOMPARE(state(), QString("shown on on"));
        filter->set(name, identity);
        QCOMPARE(state(), QString("shown on off"));
        // The user's own switch holds, whatever the settings.
        attached()->setData(index, Qt::Unchecked, Qt::CheckStateRole);
        QCOMPARE(state(), QString("shown off off"));
        filter->set(name, value);
        QCOMPARE(state(), QString("shown off off"));
        attached()->setData(index, Qt::Checked, Qt::CheckStateRole);
        // The value was set while the user had the filter switched off. Checking the row brings it
        // on at once, because that value changes the picture.
        QCOMPARE(state(), QString("shown on on"));
        // A saved project keeps the rule: melt leaves out what is off.
        filter->set(name, identity);
        const QString xml = Controller::singleton().XML(clip.get());
        // At this point the user's switch is on and only the settings keep the filter off; this
        // property is what records that in the project.
        QVERIFY(xml.contains("<property name=\"kadrion:identityOff\">1</property>"));
        // The clip is a local and goes at the closing brace, while the controller lasts until
        // cleanup(), so it is parted from the clip first.
        m_controller->setProducer(nullptr);
    }

    void defaultFiltersSkipAClipThatHasFilters()
    {
        ProducerPtr fresh = makeProducer("clip");
        ProducerPtr edited = makeProducer("clip");
        Mlt::Filter sepia(Controller::singleton().profile(), "sepia");
        edited->attach(sepia);
        m_controller->setProducer(fresh.get());
        // Selected before the delay for the first clip has run out. Neither may get the defaults:
        // this one has a filter already, and the other is no longer selected.
        m_controller->setProducer(edited.get());
        // Negative checks, here and below: past the default filters' delay, none may come.
        QTest::qWait(1500);
        QCOMPARE(attached()->rowCount(), 1);
        QCOMPARE(fresh->filter_count(), 0);

        ProducerPtr output = makeProducer("output");
        m_controller->setProducer(output.get());
        QTest::qWait(1500);
        QCOMPARE(output->filter_count(), 0);

        // A live capture source is recorded as it comes.
        ProducerPtr live = makeProducer("clip");
        // The mark has to be set before the clip is selected, since selecting it is what would
        // bring the default filters.
        live->set("_kadrion:bgcapture", 1);
        m_controller->setProducer(live.get());
        QTest::qWait(1500);
        QCOMPARE(live->filter_count(), 0);
        QCOMPARE(attached()->rowCount(), 0);
    }

    void mirrorAndCropToggle_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::newRow("mirror") << true;
        QTest::newRow("crop") << false;
    }

    void mirrorAndCropToggle()
    {
        QFETCH(bool, mirror);
        ProducerPtr clip = makeProducer("clip");
        Mlt::Filter sepia(Controller::singleton().profile(), "sepia");
        // With a filter of its own the clip gets no default filters, so the lists below stay
        // exact. It also shows that the toggles leave other filters alone.
        clip->attach(sepia);
        m_controller->setProducer(clip.get());
        auto toggle = [&] { mirror ? m_controller->clipMirror() : m_controller->cropSelection(); };
        const QString service = mirror ? "avfilter.hflip" : "qtcrop";
        // Asks the engine by service name, since the filter attached by hand further down has no
        // row of its own making.
        auto services = [&] {
            QStringList list;
            for (int i = 0; i < clip->filter_count(); ++i)
                list << QString::fromUtf8(std::unique_ptr<Mlt::Filter>(clip->filter(i))->get("mlt_service"));
            return list;
        };
        toggle();
        QCOMPARE(services(), (QStringList{"sepia", service}));
        QCOMPARE(attached()->rowCount(), 2);
        toggle();
        QCOMPARE(services(), QStringList{"sepia"});
        QCOMPARE(attached()->rowCount(), 1);

        // A filter that came from elsewhere is found by its service or its description's name.
        Mlt::Filter other(Controller::singleton().profile(), service.toUtf8().constData());
        // The mirror filter is left without a description name and has to be found by its service;
        // the crop filter is given one.
        if (!mirror)
            other.set("kadrion:filter", "cropRectangle");
        // Attached straight to the engine, without the model's add(). The toggle must see it there
        // and take it off, not add a second one.
        clip->attach(other);
        toggle();
        QCOMPARE(services(), QStringList{"sepia"});
    }

    void removingTheLastFilterAnnouncesNone()
    {
        ProducerPtr clip = makeProducer("clip");
        Mlt::Filter sepia(Controller::singleton().profile(), "sepia");
        clip->attach(sepia);
        m_controller->setProducer(clip.get());
        m_controller->setCurrentFilter(0);
        QVERIFY(m_controller->currentFilter());
        QSignalSpy current(m_controller.get(), &FilterController::currentFilterChanged);
        m_controller->removeCurrent();
        QCOMPARE(clip->filter_count(), 0);
        QVERIFY(!m_controller->currentFilter());
        // Removal may announce more than one change, so only the last is judged: index 0 together
        // with a null filter.
        QCOMPARE(current.last().at(2).toInt(), 0);
        QVERIFY(!current.last().at(0).value<QmlFilter*>());

        current.clear();
        m_controller->setCurrentFilter(QmlFilter::DeselectCurrentFilter);
        // Deselecting is announced although there was no current filter before, because the index
        // differs from the 0 sent last. Repeating the same call stays silent.
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.first().at(2).toInt(), int(QmlFilter::DeselectCurrentFilter));
        m_controller->setCurrentFilter(QmlFilter::DeselectCurrentFilter);
        QCOMPARE(current.count(), 1);
    }

    void timeRemapRefusesBFrames()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("bframes.mp4");
        // Makes one second of H.264 video with up to two B-frames in a row, which needs ffmpeg
        // with libx264 on the machine.
        const auto made = TestSupport::run(
            "ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                       "-c:v", "libx264", "-preset", "medium", "-bf", "2", "-pix_fmt", "yuv420p", path});
        QCOMPARE(made.exitCode, 0);
        Mlt::Chain chain(Controller::singleton().profile(), path.toUtf8().constData());
        QVERIFY(chain.is_valid());
        // The engine learns of B-frames once it has decoded a picture.
        std::unique_ptr<Mlt::Frame> frame(chain.get_frame());
        mlt_image_format format = mlt_image_yuv420p;
        int width = 0;
        int height = 0;
        QVERIFY(frame->get_image(format, width, height));
        QVERIFY(chain.get_int("meta.media.has_b_frames"));
        attached()->setProducer(&chain);
        QSignalSpy convert(attached(), &AttachedFiltersModel::requestConvert);
        // init() registered linkX and linkNew on the same service, so the expected message takes
        // its name from whichever description the lookup returns.
        QmlMetadata* remap = catalogue()->findByService("timeremap");
        QVERIFY(remap);
        attached()->add(remap);
        QCOMPARE(convert.count(), 1);
        QCOMPARE(convert.first().at(0).toString(),
                 QString("This file has B-frames, which is not supported by %1.").arg(remap->name()));
        // The request to convert replaces the addition: neither the engine nor the list may hold
        // the link afterwards.
        QCOMPARE(chain.link_count(), 0);
        QCOMPARE(attached()->rowCount(), 0);
    }

    void declaredFavouriteKeepsTheUsersChoice()
    {
        QTemporaryDir qml;
        // Mirrors the shipped layout, one folder per filter below "filters", with file names that
        // begin with "meta".
        QDir(qml.path()).mkpath("filters/x");
        QFile file(qml.filePath("filters/x/meta_x.qml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import org.kadrion.qml 1.0\nMetadata { objectName: \"liked\"; name: \"Liked\"; "
                   "mlt_service: \"sepia\"; isFavorite: true }\n");
        file.close();
        // Stored before the load, since the load is where the declared favourite meets the user's
        // earlier choice and has to give way.
        KadrionSettings::singleton().setFilterFavorite("liked", "no");
        FilterController loader;
        loader.loadFilterMetadata(QDir(qml.path()));
        QmlMetadata* liked = loader.metadataModel()->findByObjectName("liked");
        QVERIFY(liked);
        QVERIFY(!liked->isFavorite());
        // Loading must not write the declared value over the stored one either.
        QCOMPARE(KadrionSettings::singleton().filterFavorite("liked"), QString("no"));

        // The catalogue's favourite role stores the user's choice at once.
        const QModelIndex row = loader.metadataModel()->index(loader.metadataModel()->rowCount() - 1);
        QVERIFY(loader.metadataModel()->setData(row, true, MetadataModel::FavoriteRole));
        QCOMPARE(KadrionSettings::singleton().filterFavorite(
                     loader.metadataModel()->get(row.row())->uniqueId()), QString("yes"));
    }
};

// Qt Test's main() creates the application object that the message boxes need. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFilterController)
#include "tst_filtercontroller.moc"
