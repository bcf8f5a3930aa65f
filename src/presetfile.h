#ifndef PRESETFILE_H
#define PRESETFILE_H

#include <QString>

// Preset files are written by the user or by other programs, and the engine's
// parsers read whatever they are given without bound: only a regular file of a
// sane size is handed to them.
namespace PresetFile {

const qint64 kMaxBytes = 1024 * 1024;

// Empty when the file may be read or is not there; otherwise why not, in the
// user's words.
QString refusal(const QString& path);
// True when the preset may be read; otherwise the refusal goes to the log and
// the status line.
bool check(const QString& path);

}

#endif
