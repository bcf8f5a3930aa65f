#ifndef PRODUCERFROMTEXT_H
#define PRODUCERFROMTEXT_H

#include <QByteArray>

namespace Mlt {
class Producer;
class Profile;
} // namespace Mlt

// A producer made from MLT XML as the text has it. The engine's loader marks what
// it makes ("xml" is "was here") and calls the service it returns seekable, whatever
// the text said; a clip rebuilt from its text keeps neither, so its next XML is the text's.
Mlt::Producer* producerFromText(Mlt::Profile& profile, const QByteArray& xml);

#endif // PRODUCERFROMTEXT_H
