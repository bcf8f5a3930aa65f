/*
 * Collects the ":/icons/" paths written in the forms, sources and QML files under src and looks
 * each one up among the registered Qt resources.
 */
#include <QtTest>
#include <QDirIterator>
#include <QRegularExpression>

#include "testsupport.h"

// Every icon a form or a panel names by resource path is built into the program:
// a missing one leaves a button blank.
class TestFormIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A ":/" path is found only after its resource set is registered, so these calls come
        // before any lookup.
        Q_INIT_RESOURCE(oxygen);
        Q_INIT_RESOURCE(fonts);
        Q_INIT_RESOURCE(images);
        Q_INIT_RESOURCE(mainwindow);
        Q_INIT_RESOURCE(player);
    }

    void everyNamedIconResolves()
    {
        static const QRegularExpression named(R"((?:<normaloff>|<iconset resource="[^"]*">|")(:/icons/[^"<]+\.(?:png|svg|jpg))(?:<|"))");
        QStringList missing;
        int seen = 0;
        QDirIterator it(TestSupport::sourceDir() + "/src", {"*.ui", "*.cpp", "*.qml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            auto matches = named.globalMatch(QString::fromUtf8(TestSupport::readFile(file)));
            while (matches.hasNext()) {
                const QString icon = matches.next().captured(1);
                ++seen;
                if (!QFile::exists(icon))
                    missing << QFileInfo(file).fileName() + ": " + icon;
            }
        }
        // If the pattern or the folder stopped matching, the list of missing icons would be empty
        // too; this lower limit keeps the test from passing without having looked at anything.
        QVERIFY(seen > 20);
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
};

QTEST_MAIN(TestFormIcons)
#include "tst_formicons.moc"
