/*
 * Builds the export window's widgets in code and gives them their look. buildForm fills the
 * dialog's main frame with one styled panel: the format list on the left, and on the right a
 * scrolling stack of name, video and audio sections above fixed rows for hardware encoding, the
 * finished message, progress and the export button. The small helpers before it each make one kind
 * of widget with its object name, and the style sheet finds several widgets by that name. Adding a
 * widget to a layout gives it a parent, so widgets are created without one and need no delete.
 */
#include "exportdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The style sheet's images live in the library's resources, which a static library
// must register itself.
static void initFormImages()
{
    // The macro declares a function of the global namespace, so this helper has to stay outside
    // the anonymous namespace below; inside one the link would fail. The argument is the base name
    // of the resource file.
    Q_INIT_RESOURCE(images);
}

namespace {

// Radio indicators: "checked.png" is the unchecked look and "unchecked.png" the checked one.
const char* const kStyleSheet = R"(
#qssWidget { background: #1E2033; border-radius: 5px; }
QLabel { font-family: "Open Sans"; font-size: 14px; color: #B3B3B3; }
QFrame[rule="true"] { background: #070709; }
QListWidget { background: transparent; border: 0; font-family: "Open Sans"; font-size: 16px; color: #B3B3B3; }
QListWidget::item { height: 40px; padding-left: 17px; }
QListWidget::item:hover { background: #262840; }
QListWidget::item:selected { background: #3C4066; color: #FFFFFF; }
QLineEdit { background: #171826; border-radius: 5px; padding: 0 16px; color: #B3B3B3; }
QComboBox { background: #171826; border: 0; border-radius: 5px; padding-left: 12px; color: #B3B3B3; }
QComboBox:disabled { color: #5A5A66; }
#exportButton, #openFolderButton { background: rgba(84, 80, 255, 1); border: 0; border-radius: 16px; color: white; font-size: 14px; }
#exportButton:hover, #openFolderButton:hover { background: rgba(84, 80, 255, 0.7); }
#closeButton, #cancelButton { background: rgba(80, 80, 87, 1); border: 0; border-radius: 16px; color: white; font-size: 14px; }
#closeButton:hover, #cancelButton:hover { background: rgba(80, 80, 87, 0.7); }
QProgressBar { background: rgb(52, 51, 55); border: 0; border-radius: 2px; }
QProgressBar::chunk { background: #5450FF; border-radius: 2px; }
QScrollArea, #scrollAreaWidgetContents { background: transparent; border: 0; }
QScrollBar:vertical { width: 8px; background: transparent; }
QScrollBar::handle:vertical { background: #4B5080; border-radius: 4px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; border: 0; border-top-right-radius: 16px; border-bottom-right-radius: 16px; }
QComboBox::down-arrow { width: 20px; height: 20px; image: url(:/icons/dark/32x32/combobox-arrow.png); }
QComboBox::down-arrow:disabled { image: none; }
QRadioButton { font-family: "Segoe UI"; font-size: 14px; color: #CCCCCC; spacing: 2px; border: 0; }
QRadioButton::indicator { width: 32px; height: 32px; }
QRadioButton::indicator:unchecked { image: url(:/icons/other/checked.png); }
QRadioButton::indicator:checked { image: url(:/icons/other/unchecked.png); }
#expandAudioButton { border: 0; background: transparent; image: url(:/icons/dark/32x32/down-arrow.png); }
#expandAudioButton:checked { image: url(:/icons/dark/32x32/up-arrow.png); }
#lineEditButton { border: 0; background: transparent; margin-right: 16px; image: url(:/icons/dark/32x32/selectfolder.png); }
)";

// Sets the object name and hands the same pointer back with its own type, so a widget can be
// created, named and stored in one expression. Selectors such as #exportButton match this name, so
// renaming a widget without changing the style sheet drops its styling without an error.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The dynamic property is what the QFrame[rule="true"] selector matches, and the background set
// there makes the one-pixel line visible. QLabel is a QFrame too, so a selector on the type alone
// would darken the labels as well.
QFrame* rule(const char* name)
{
    auto* line = named(new QFrame, name);
    line->setProperty("rule", true);
    line->setFixedHeight(1);
    return line;
}

QLabel* formLabel(const QString& text, const char* name)
{
    auto* label = named(new QLabel(text), name);
    // The form layout places the label in its column; this places the text inside a label that is
    // wider than its text.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The items get a text but no item data. Code that reads currentData, as collectProperties does
// for the two codecs, needs entries that were added with their data.
QComboBox* comboBox(const char* name, const QStringList& items = {})
{
    auto* combo = named(new QComboBox, name);
    combo->addItems(items);
    combo->setFixedSize(240, 32);
    return combo;
}

// The height of 32 goes with the 16 pixel border radius in the style sheet: half the height gives
// fully rounded ends.
QPushButton* button(const QString& text, const char* name)
{
    auto* push = named(new QPushButton(text), name);
    push->setFixedSize(120, 32);
    push->setCursor(Qt::PointingHandCursor);
    return push;
}

// Installs the layout on the area as it is created, so callers can add rows straight away. The
// left margin is up to the caller: the video section passes 29 and the audio section 21.
QFormLayout* formLayout(QWidget* area, int leftMargin)
{
    auto* form = new QFormLayout(area);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(16);
    form->setContentsMargins(leftMargin, 16, 0, 16);
    return form;
}

// The rule has stretch 1 and so takes the width the title leaves. A widget added later through the
// area's layout lands to the right of the rule, which is how the audio section gets its expand
// button.
QWidget* titleArea(const QString& text, const char* name, const char* labelName, const char* ruleName)
{
    auto* area = named(new QWidget, name);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(named(new QLabel(text), labelName));
    layout->addWidget(rule(ruleName), 1);
    return area;
}

} // namespace

// Call this once, on a main frame that has no layout yet, since a widget accepts only one. Within
// a column, the order in which blocks are added is their order on screen.
void ExportDialog::buildForm()
{
    // Comes before the style sheet is set, so that its image paths can be resolved.
    initFormImages();
    auto* outer = new QVBoxLayout(mainFrame());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* qss = named(new QWidget, "qssWidget");
    // Lets a plain QWidget paint the background and rounded corners the style sheet gives it.
    qss->setAttribute(Qt::WA_StyledBackground);
    qss->setStyleSheet(QString::fromLatin1(kStyleSheet));
    // The size is fixed, so the columns share 940 pixels: 248 go to the format list and the right
    // column gets at most 692, or 644 inside its two margins of 24.
    qss->setFixedSize(940, 610);
    outer->addWidget(qss);
    auto* columns = new QHBoxLayout(qss);
    columns->setContentsMargins(0, 0, 0, 0);

    auto* left = named(new QWidget, "widgetLeft");
    left->setFixedWidth(248);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(24, 24, 24, 24);
    m_suffixList = named(new QListWidget, "suffixListWidget");
    // With this policy neither a click nor the Tab key moves the focus to the list, so choosing a
    // format leaves it in the field that had it.
    m_suffixList->setFocusPolicy(Qt::NoFocus);
    leftLayout->addWidget(m_suffixList);
    columns->addWidget(left);

    auto* right = named(new QWidget, "widgetRight");
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(24, 24, 24, 24);
    columns->addWidget(right, 1);
    auto* scroll = named(new QScrollArea, "scrollArea");
    // Makes the contents follow the viewport's width instead of staying at their size hint.
    scroll->setWidgetResizable(true);
    auto* contents = named(new QWidget, "scrollAreaWidgetContents");
    auto* stack = new QVBoxLayout(contents);
    stack->setContentsMargins(0, 0, 0, 0);
    // The contents have their layout by now: QScrollArea needs it in place before setWidget for
    // the widget to show.
    scroll->setWidget(contents);
    rightLayout->addWidget(scroll, 1);

    // 1: name and folder
    auto* exportWidget = named(new QWidget, "exportWidget");
    exportWidget->setFixedHeight(140);
    auto* exportLayout = new QVBoxLayout(exportWidget);
    exportLayout->addWidget(named(new QLabel(tr("Export to file and save on computer")), "label_6"));
    exportLayout->addWidget(rule("lineWidget"));
    auto* nameForm = new QFormLayout;
    nameForm->setHorizontalSpacing(24);
    m_nameEdit = named(new QLineEdit, "outputNameLineEdit");
    // With the label's 107 and the spacing of 24, a field of 405 makes a row of 536 pixels, which
    // fits the right column's 644.
    m_nameEdit->setFixedSize(405, 32);
    m_saveToEdit = named(new QLineEdit, "saveToLineEdit");
    m_saveToEdit->setFixedSize(405, 32);
    // The folder is changed through the button placed inside this field at the end of the method,
    // not by typing.
    m_saveToEdit->setReadOnly(true);
    m_saveToEdit->setClearButtonEnabled(false);
    auto* nameLabel = formLabel(tr("Name:"), "label_7");
    nameLabel->setFixedWidth(107);
    auto* saveToLabel = formLabel(tr("Save To:"), "label_8");
    saveToLabel->setFixedWidth(107);
    // Both labels have the same fixed width so that their fields line up; a longer translation of
    // this one wraps instead of being cut off.
    saveToLabel->setWordWrap(true);
    nameForm->addRow(nameLabel, m_nameEdit);
    nameForm->addRow(saveToLabel, m_saveToEdit);
    exportLayout->addLayout(nameForm);
    stack->addWidget(exportWidget);

    // 2, 3: video
    m_videoTitleArea = titleArea(tr("Video"), "videoTitleArea", "label_9", "lineWidget_2");
    stack->addWidget(m_videoTitleArea);
    m_videoArea = named(new QWidget, "videoArea");
    auto* videoForm = formLayout(m_videoArea, 29);
    // Quality and video bit rate are laid out but kept hidden: no export setting reads them.
    auto* qualityArea = named(new QWidget, "videoQualityArea");
    auto* qualityLayout = new QHBoxLayout(qualityArea);
    qualityLayout->setSpacing(0);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    // The group makes the three buttons exclusive. It is a child of the dialog, not of the area
    // that shows them.
    m_qualityButtons = named(new QButtonGroup(this), "buttonGroup");
    const std::pair<const char*, QString> qualities[] = {
        {"qualityBestRadioButton", tr("Best")}, {"qualityBetterRadioButton", tr("Better")},
        {"qualityGoodRadioButton", tr("Good")}};
    for (const auto& quality : qualities) {
        auto* radio = named(new QRadioButton(quality.second), quality.first);
        radio->setMinimumWidth(117);
        radio->setMaximumWidth(120);
        m_qualityButtons->addButton(radio);
        qualityLayout->addWidget(radio);
    }
    m_qualityButtons->buttons().first()->setChecked(true);
    qualityLayout->addStretch(1);
    auto* qualityLabel = formLabel(tr("Quaylity:"), "label_10");
    videoForm->addRow(qualityLabel, qualityArea);
    // The label and its field are hidden together; a row with both hidden takes no space in the
    // form, while hiding one would leave the other standing alone.
    qualityLabel->hide();
    qualityArea->hide();
    // These three boxes start without entries and need them before an export reads them.
    // Resolution names have to match kResolutions exactly, such as 1080P, or no width and height
    // are set.
    m_videoCodec = comboBox("videoCodecCombo");
    m_resolution = comboBox("resolutionCombobox");
    m_frameRate = comboBox("frameRateComboBox");
    videoForm->addRow(formLabel(tr("Encoder:"), "label_11"), m_videoCodec);
    videoForm->addRow(formLabel(tr("Resolution:"), "label_12"), m_resolution);
    videoForm->addRow(formLabel(tr("Frame Rate:"), "label_13"), m_frameRate);
    auto* bitRateLabel = formLabel(tr("Bit Rate:"), "label_14");
    auto* bitRate = comboBox("videoBitRateCombobox",
                             {"64k", "128k", "256k", "512k", "768k", "1M", "1200k", "1500k", "2M", "2500k", "3M", "4M",
                              "5M", "6M", "8M", "10M", "12M", "14M", "16M", "18M", "20M", "25M", "30M", "60M", "70M",
                              "80M"});
    videoForm->addRow(bitRateLabel, bitRate);
    bitRateLabel->hide();
    bitRate->hide();
    stack->addWidget(m_videoArea);

    // 4, 5: audio, folded at first
    auto* audioTitle = titleArea(tr("Audio"), "audioTitleArea", "label_15", "lineWidget_3");
    m_expandAudioButton = named(new QPushButton, "expandAudioButton");
    m_expandAudioButton->setFixedSize(32, 32);
    // The checked state selects the up arrow in the style sheet and the unchecked state the down
    // arrow.
    m_expandAudioButton->setCheckable(true);
    audioTitle->layout()->addWidget(m_expandAudioButton);
    stack->addWidget(audioTitle);
    m_audioArea = named(new QWidget, "audioArea");
    auto* audioForm = formLayout(m_audioArea, 21);
    m_audioCodec = comboBox("audioCodecCombobox", {QStringLiteral("aac")});
    // The order carries meaning: collectProperties turns row 0 into 1 channel, row 1 into 2 and
    // any other row into 6. The texts are translated, so the row is compared and not the text.
    m_audioChannel = comboBox("audioChannelCombobox", {tr("Mono"), tr("Stereo"), tr("5.1 Surround sound")});
    // collectProperties cuts off the Hz, so 48000Hz is exported as 48000; a new entry needs the
    // same form.
    m_audioSampleRate = comboBox("audioSampleRateCombobox", {QStringLiteral("44100Hz"), QStringLiteral("48000Hz")});
    m_audioBitRate = comboBox("audioBitRateCombobox", {"96k", "128k", "192k", "256k", "320k"});
    audioForm->addRow(formLabel(tr("Encoder:"), "label_16"), m_audioCodec);
    audioForm->addRow(formLabel(tr("Channel:"), "label_17"), m_audioChannel);
    audioForm->addRow(formLabel(tr("Sample Rate:"), "label_18"), m_audioSampleRate);
    audioForm->addRow(formLabel(tr("Bit Rate:"), "label_19"), m_audioBitRate);
    stack->addWidget(m_audioArea);
    // Takes the spare height at the bottom, so the sections keep to the top even when one of them
    // is hidden.
    stack->addStretch(1);

    // 6: hardware encoding
    auto* gpuRow = named(new QWidget, "widget");
    auto* gpuLayout = new QHBoxLayout(gpuRow);
    m_gpuAccel = named(new QRadioButton(tr("Enable GPU accelerated video encoding")), "gpuAccelRadioButton");
    // Without this a lone radio button, once checked, could not be clicked off again.
    m_gpuAccel->setAutoExclusive(false);
    gpuLayout->addWidget(m_gpuAccel);
    gpuLayout->addStretch(1);
    // Added to the right column and not to the scrolled stack, as are the rows after it, so they
    // stay in place while the sections scroll.
    rightLayout->addWidget(gpuRow);

    // 7: done
    m_exportDoneArea = named(new QWidget, "exportDoneArea");
    m_exportDoneArea->setMinimumHeight(32);
    auto* doneLayout = new QHBoxLayout(m_exportDoneArea);
    doneLayout->addWidget(named(new QLabel(tr("Successfully exported.")), "label_20"), 1);
    m_openFolderButton = button(tr("Open Folder"), "openFolderButton");
    m_closeButton = button(tr("Close"), "closeButton");
    doneLayout->addWidget(m_openFolderButton);
    doneLayout->addWidget(m_closeButton);
    rightLayout->addWidget(m_exportDoneArea);

    // 8: progress
    m_exportProgressArea = named(new QWidget, "exportProgressArea");
    m_exportProgressArea->setFixedHeight(32);
    auto* progressLayout = new QHBoxLayout(m_exportProgressArea);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    // The percentage has its own label because the bar, at most 4 pixels high, has no room for
    // text. Nothing here ties the two together, so progress has to be set on both.
    m_progressLabel = named(new QLabel(QStringLiteral("0%")), "progressLabel");
    m_progressBar = named(new QProgressBar, "progressBar");
    m_progressBar->setMinimumWidth(400);
    m_progressBar->setMaximumHeight(4);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_cancelButton = button(tr("Cancel"), "cancelButton");
    progressLayout->addWidget(m_progressLabel);
    progressLayout->addWidget(m_progressBar, 1);
    progressLayout->addWidget(m_cancelButton);
    rightLayout->addWidget(m_exportProgressArea);

    // 9: export
    m_exportArea = named(new QWidget, "exportArea");
    m_exportArea->setFixedHeight(32);
    auto* exportRow = new QHBoxLayout(m_exportArea);
    exportRow->setContentsMargins(0, 0, 0, 0);
    // The estimate labels are never filled in, so they stay hidden.
    const std::pair<const char*, QString> estimates[] = {{"label", tr("Duration:")},
                                                         {"label_3", QStringLiteral("00:00:00")},
                                                         {"label_2", tr("Size:")},
                                                         {"label_4", QStringLiteral("000.0MB")},
                                                         {"label_5", tr("(Estimated)")}};
    for (const auto& estimate : estimates) {
        auto* label = named(new QLabel(estimate.second), estimate.first);
        exportRow->addWidget(label);
        // The label got its parent from the row just before; hiding it explicitly keeps it from
        // appearing when the window is shown.
        label->hide();
    }
    // The stretch pushes the export button to the right edge.
    exportRow->addStretch(1);
    m_exportButton = button(tr("Export"), "exportButton");
    exportRow->addWidget(m_exportButton);
    rightLayout->addWidget(m_exportArea);

    // The folder button sits inside the read-only folder field.
    auto* folderLayout = new QHBoxLayout(m_saveToEdit);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addStretch(1);
    auto* folderButton = named(new QPushButton, "lineEditButton");
    // 16 x 16 of image, then the style sheet's right margin.
    folderButton->setFixedSize(32, 16);
    folderButton->setCursor(Qt::PointingHandCursor);
    folderButton->setToolTip(tr("Choose the folder"));
    folderLayout->addWidget(folderButton);
    // Keeps a long path from running under the button: 32 pixels for its width and 8 more as a
    // gap.
    m_saveToEdit->setTextMargins(0, 0, 40, 0);
    // No member keeps this button, so it is connected here, where its pointer is at hand.
    connect(folderButton, &QPushButton::clicked, this, &ExportDialog::onSelectOutputFolderButtonClicked);
}
