#ifndef IMAGESEQUENCE_H
#define IMAGESEQUENCE_H

#include <QString>
#include <functional>

namespace Mlt {
class Producer;
}

// Numbered pictures played one after the other ("shot%04d.png").
namespace ImageSequence {

// How many of the numbered files there are from `first` on, with numbers filled with
// zeros to `width` digits into the "%1" of `numbered`; gaps of fewer than 100 numbers
// are passed over. `goOn` is asked every hundred numbers and stops the count with -1;
// so does `visit`, given the path of each picture found, when it returns false.
int count(const QString& numbered, int first, int width, const std::function<bool()>& goOn = nullptr,
          const std::function<bool(const QString&)>& visit = nullptr);

// For an image producer named by a printf pattern ("%d", "%04d") and not yet marked
// as a sequence: marks it and makes it as long as its pictures. False for anything else.
bool fitToPictures(Mlt::Producer& producer);

} // namespace ImageSequence

#endif
