#ifndef SOURCEPANELFACTORY_H
#define SOURCEPANELFACTORY_H

#include <QString>
#include <QVector>

class QWidget;

// The source panels of the properties area and the generators and devices of the
// Open Other menu, listed once: the menu, the panel chosen for a producer and the panel
// made for a name all come from here.
class SourcePanelFactory
{
public:
    struct Generator
    {
        const char* text;    // menu text, translated in the MainWindow context
        const char* name;    // object name of the menu entry
        const char* service; // engine producer it needs
        const char* panel;   // class name of its panel
        // Whether a producer of the service shows this panel; a text clip is a
        // colour producer with a filter and shows no panel of its own.
        bool shownForService;
        QWidget* (*make)(QWidget* parent);
    };

    // The generators, then the devices, in menu order.
    static const QVector<Generator>& generators();
    // The generator of an Open Other entry name; null when none has it.
    static const Generator* generatorNamed(const QString& name);
    // The panel class that shows a producer of the generator service; empty when none.
    static QString panelForService(const char* service);
    // A new panel of the class; null when this build has no such panel.
    static QWidget* create(const QString& panel, QWidget* parent);
};

#endif
