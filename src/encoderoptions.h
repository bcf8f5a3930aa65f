#ifndef ENCODEROPTIONS_H
#define ENCODEROPTIONS_H

#include <QString>
#include <QStringList>

// What an export's settings may pass to an encoder: options that name a file, read or
// written, and the passes of a two-pass encode are the program's own. Lists of options
// inside one option are read the way the library that takes them reads them.
class EncoderOptions
{
public:
    // An encoder option that only the program sets, in any spelling the encoder takes.
    static bool programSets(const QString& option);

    // The value of the consumer property name without what only the program sets,
    // which goes to dropped as it was written.
    static QString withoutProgramOptions(const QString& name, const QString& value, QStringList* dropped);

private:
    static QString withoutDictionaryOptions(const QString& value, char separator, QStringList* dropped);
    static QString withoutX264Options(const QString& value, QStringList* dropped);
    static QString withoutPassFlags(const QString& value, QStringList* dropped);
};

#endif
