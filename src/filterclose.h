#ifndef FILTERCLOSE_H
#define FILTERCLOSE_H

// The engine's resampler (MLT 7.12), which its loader attaches to every producer
// it makes, frees its own data on close but not its service: the properties,
// events and listeners of each stayed behind. Once the engine has started,
// repair() finds which filters close that way and gives each one made from then
// on a close that also closes its service. A no-op on an engine that has it right.
namespace FilterClose {

void repair();

} // namespace FilterClose

#endif
