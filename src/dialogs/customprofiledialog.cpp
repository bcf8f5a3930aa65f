/*
 * Copies the project profile into the form when constructed and, on Ok, writes the form back to
 * that same shared profile. The combo boxes only feed the spin boxes, which hold the size, aspect
 * and rate that Ok reads. Order matters on Ok: applyToProjectProfile runs first, because
 * saveProjectProfile takes its values from the profile and not from the form. A failed save
 * therefore leaves the new mode in use and is only reported. Name checks while typing, on the Ok
 * button and before writing share isValidProfileName.
 */
#include "customprofiledialog.h"
#include "ui_customprofiledialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>
#include <cmath>

#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "util.h"

namespace {

const QString kForbiddenCharacters = QStringLiteral("/\\:*?\"<>|");
// Counted in UTF-8 bytes, not characters: 100 characters of three bytes each make 300 and are too
// long.
const int kMaxNameBytes = 255;

bool hasForbiddenCharacter(const QString& name)
{
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || kForbiddenCharacters.contains(c))
            return true;
    }
    return false;
}

bool isDeviceName(const QString& name)
{
    // The optional group also catches a device name with an extension: "COM1" and "con.txt" match,
    // "console" and "com10" do not.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.trimmed()).hasMatch();
}

// Keeps characters that can never be part of a mode name out of the field;
// names that may still become valid while typing are only intermediate.
class ProfileNameValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        // Invalid makes the line edit refuse the keystroke, so this covers just the faults that
        // further typing cannot cure.
        if (hasForbiddenCharacter(input) || input.toUtf8().size() > kMaxNameBytes)
            return Invalid;
        // Empty is acceptable because the name is optional. "con" is intermediate, since it may be
        // on its way to "concert".
        if (input.isEmpty() || CustomProfileDialog::isValidProfileName(input))
            return Acceptable;
        return Intermediate;
    }
};

// "16:9 (wide)" or "1.90:1 (DCI)" as whole numbers: 16:9, 19:10.
bool parseAspect(const QString& text, int& numerator, int& denominator)
{
    const QStringList parts = text.section(' ', 0, 0).split(':');
    if (parts.size() != 2)
        return false;
    bool okNum = false;
    bool okDen = false;
    // Scaling by 100 keeps two decimals, and rounding absorbs binary fraction errors: "1.90:1"
    // gives 190 and 100, whose divisor 10 leaves 19:10.
    const long long num = std::llround(parts.at(0).toDouble(&okNum) * 100.0);
    const long long den = std::llround(parts.at(1).toDouble(&okDen) * 100.0);
    // Tested after rounding, so 0.001, which becomes 0, is refused too. The output arguments are
    // still untouched at this point.
    if (!okNum || !okDen || num <= 0 || den <= 0)
        return false;
    const int divisor = Util::gcd(int(num), int(den));
    numerator = int(num) / divisor;
    denominator = int(den) / divisor;
    return true;
}

} // namespace

CustomProfileDialog::CustomProfileDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CustomProfileDialog)
    , m_fps(0.0)
{
    ui->setupUi(this);
    ui->nameEdit->setValidator(new ProfileNameValidator(ui->nameEdit));
    ui->nameEdit->setToolTip(tr("Letters, digits, spaces and punctuation except %1").arg(kForbiddenCharacters));

    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    ui->widthSpinner->setValue(profile.width());
    ui->heightSpinner->setValue(profile.height());
    ui->aspectNumSpinner->setValue(profile.display_aspect_num());
    ui->aspectDenSpinner->setValue(profile.display_aspect_den());
    ui->fpsSpinner->setValue(profile.fps());
    // The row order is a contract with applyToProjectProfile, which passes the index on as the
    // progressive flag: 0 is interlaced, 1 progressive.
    ui->scanModeCombo->setCurrentIndex(profile.progressive() ? 1 : 0);
    ui->colorspaceCombo->setCurrentIndex(profile.colorspace() == 709 ? 1 : 0);
}

CustomProfileDialog::~CustomProfileDialog()
{
    delete ui;
}

QString CustomProfileDialog::profileName() const
{
    return ui->nameEdit->text();
}

bool CustomProfileDialog::isValidProfileName(const QString& name)
{
    // Trimming serves the blank test alone. The name itself is never altered, so one with a
    // leading space passes as typed.
    if (name.trimmed().isEmpty() || hasForbiddenCharacter(name) || name.toUtf8().size() > kMaxNameBytes)
        return false;
    if (name.startsWith('.') || name.endsWith('.') || name.endsWith(' '))
        return false;
    return !isDeviceName(name);
}

// The name is checked before joining because QDir::filePath returns an absolute path unchanged and
// would let "../x" leave the folder.
QString CustomProfileDialog::profileFilePath(const QString& folder, const QString& name)
{
    if (!isValidProfileName(name))
        return QString();
    return QDir(folder).filePath(name);
}

bool CustomProfileDialog::saveProjectProfile(const QString& fileName)
{
    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    Mlt::Properties properties;
    properties.set("width", profile.width());
    properties.set("height", profile.height());
    properties.set("sample_aspect_num", profile.sample_aspect_num());
    properties.set("sample_aspect_den", profile.sample_aspect_den());
    properties.set("display_aspect_num", profile.display_aspect_num());
    properties.set("display_aspect_den", profile.display_aspect_den());
    properties.set("progressive", profile.progressive());
    properties.set("colorspace", profile.colorspace());
    properties.set("frame_rate_num", profile.frame_rate_num());
    properties.set("frame_rate_den", profile.frame_rate_den());
    // melt dereferences the description of a profile file without checking it.
    properties.set("description", QFileInfo(fileName).fileName().toUtf8().constData());
    // Mlt::Properties::save reports success as zero, hence the comparison.
    return properties.save(fileName.toUtf8().constData()) == 0;
}

// editingFinished comes on Return or loss of focus, so a half-typed number is not adjusted. Values
// set by the resolution list do not pass through here at that moment.
void CustomProfileDialog::on_widthSpinner_editingFinished()
{
    ui->widthSpinner->setValue(Util::coerceMultiple(ui->widthSpinner->value(), 2));
}

void CustomProfileDialog::on_heightSpinner_editingFinished()
{
    ui->heightSpinner->setValue(Util::coerceMultiple(ui->heightSpinner->value(), 2));
}

void CustomProfileDialog::on_fpsSpinner_editingFinished()
{
    const double fps = ui->fpsSpinner->value();
    // Losing focus also ends editing without a change. m_fps holds the last rate handled, so the
    // same rate does not raise the question twice.
    if (fps == m_fps)
        return;
    // Rates typed short for the NTSC family; exact matches of what users type.
    static const struct {
        double typed;
        int numerator;
    } nearNtsc[] = {{23.98, 24000}, {23.976, 24000}, {29.97, 30000}, {47.95, 48000}, {59.94, 60000}};
    for (const auto& rate : nearNtsc) {
        if (fps == rate.typed) {
            Util::showFrameRateDialog(tr("Video Mode Frames/sec"), rate.numerator, ui->fpsSpinner, this);
            break;
        }
    }
    // Read again rather than taken from fps, because the frame rate dialog was given the spinner
    // and may have changed it.
    m_fps = ui->fpsSpinner->value();
}

// m_fps is left alone, so a picked rate such as 29.97 is still examined when the spinner next
// finishes editing.
void CustomProfileDialog::on_fpsComboBox_textActivated(const QString& text)
{
    if (!text.isEmpty())
        ui->fpsSpinner->setValue(text.toDouble());
}

void CustomProfileDialog::on_resolutionComboBox_textActivated(const QString& text)
{
    if (text.isEmpty())
        return;
    // "1920 x 1080" splits into "1920", "x" and "1080", so the height is the third part; further
    // words are ignored.
    const QStringList parts = text.split(' ');
    if (parts.size() < 3)
        return;
    ui->widthSpinner->setValue(parts.at(0).toInt());
    ui->heightSpinner->setValue(parts.at(2).toInt());
}

void CustomProfileDialog::on_aspectRatioComboBox_textActivated(const QString& text)
{
    int numerator = 0;
    int denominator = 0;
    if (text.isEmpty() || !parseAspect(text, numerator, denominator))
        return;
    ui->aspectNumSpinner->setValue(numerator);
    ui->aspectDenSpinner->setValue(denominator);
}

// An intermediate name does not stop a click on Ok, so the button itself has to follow the text.
void CustomProfileDialog::on_nameEdit_textChanged(const QString& text)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(text.isEmpty() || isValidProfileName(text));
}

void CustomProfileDialog::on_buttonBox_accepted()
{
    // Cleared first so that a second run of the same dialog cannot report the path of an earlier
    // save.
    m_savedPath.clear();
    applyToProjectProfile();
    const QString name = profileName();
    if (!name.isEmpty())
        saveCustomProfile(name);
}

void CustomProfileDialog::applyToProjectProfile()
{
    Mlt::Controller& controller = Mlt::Controller::singleton();
    Mlt::Profile& profile = controller.profile();
    const int width = ui->widthSpinner->value();
    const int height = ui->heightSpinner->value();
    const int aspectNum = ui->aspectNumSpinner->value();
    const int aspectDen = ui->aspectDenSpinner->value();
    profile.set_explicit(1);
    profile.set_width(width);
    profile.set_height(height);
    profile.set_display_aspect(aspectNum, aspectDen);
    // Sample aspect is display aspect times height over width. For 720x576 at 16:9 that is
    // 9216:6480, and the divisor 144 reduces it to 64:45.
    const int sampleNum = aspectNum * height;
    const int sampleDen = aspectDen * width;
    const int divisor = Util::gcd(sampleNum, sampleDen);
    profile.set_sample_aspect(sampleNum / divisor, sampleDen / divisor);
    int fpsNum = 0;
    int fpsDen = 1;
    Util::normalizeFrameRate(ui->fpsSpinner->value(), fpsNum, fpsDen);
    // In lowest terms (25/1, not 25000000/1000000), so that the saved mode
    // compares equal with stock profiles and media of the same rate.
    const int rateDivisor = Util::gcd(fpsNum, fpsDen);
    fpsNum /= rateDivisor;
    fpsDen /= rateDivisor;
    profile.set_frame_rate(fpsNum, fpsDen);
    profile.set_progressive(ui->scanModeCombo->currentIndex());
    profile.set_colorspace(ui->colorspaceCombo->currentIndex() == 1 ? 709 : 601);
    // Called after the last setter, so that nothing reading the profile from here meets a mix of
    // old and new values.
    controller.updatePreviewProfile();
    controller.setPreviewScale(KadrionSettings::singleton().playerPreviewScale());
    LOG_INFO() << "video mode" << width << "x" << height << aspectNum << ":" << aspectDen << fpsNum << "/" << fpsDen
               << (profile.progressive() ? "progressive" : "interlaced") << profile.colorspace();
}

// Each condition does one step and relies on those before it; the first failure sets the error and
// skips the rest. A bad name is caught before any folder is made.
void CustomProfileDialog::saveCustomProfile(const QString& name)
{
    QString error;
    const QString appData = KadrionSettings::singleton().appDataLocation();
    QDir dir(appData);
    if (!isValidProfileName(name)) {
        error = tr("The name \"%1\" cannot be used as a file name.").arg(name);
    } else if (!QDir().mkpath(appData)) {
        error = tr("Unable to create the folder %1.").arg(QDir::toNativeSeparators(appData));
    } else if (!dir.cd("profiles") && !(dir.mkdir("profiles") && dir.cd("profiles"))) {
        // Never fall back to the data folder itself: a mode named like one of
        // its files (the settings, the untitled project) would replace it.
        error = tr("Unable to create the folder %1.").arg(QDir::toNativeSeparators(dir.filePath("profiles")));
    } else {
        // A successful cd has moved dir into "profiles", so this path lies inside it.
        const QString fileName = profileFilePath(dir.path(), name);
        if (saveProjectProfile(fileName)) {
            m_savedPath = fileName;
            return;
        }
        error = tr("Unable to write file %1").arg(QDir::toNativeSeparators(fileName));
    }
    LOG_ERROR() << "video mode not saved:" << error;
    // The dialog is already closing, so the box belongs to its parent widget and can outlive it.
    // open() does not block, and the box deletes itself when closed.
    auto box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                               tr("The video mode was applied but not saved.") + '\n' + error, QMessageBox::Ok,
                               parentWidget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("customProfileSaveError");
    box->open();
}
