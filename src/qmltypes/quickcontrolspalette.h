#ifndef QUICKCONTROLSPALETTE_H
#define QUICKCONTROLSPALETTE_H

class QPalette;

// Hands the Quick controls the window's palette. The Quick style otherwise keeps colours
// of its own for some roles (a near-black button text), which vanish on a dark window.
class QuickControlsPalette
{
public:
    // The controls of the QML engine take it when they are first imported, so this is
    // called before any view loads; later calls reach only an engine made after them.
    static void follow(const QPalette& palette);
};

#endif
