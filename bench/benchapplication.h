#ifndef BENCHAPPLICATION_H
#define BENCHAPPLICATION_H

#include <QByteArray>
#include <QTemporaryDir>

#include "application.h"

// The program's application object on an application data folder of its own,
// in a temporary folder the bench also keeps its media in.
class BenchApplication
{
public:
    explicit BenchApplication(char* program)
        : m_appData(dir.filePath("appdata").toLocal8Bit())
        , m_args {program, m_option.data(), m_appData.data(), nullptr}
        , app(m_count, m_args)
    {}

    QTemporaryDir dir;

private:
    QByteArray m_appData;
    QByteArray m_option {"--appdata"};
    char* m_args[4];
    int m_count = 3;

public:
    Application app;
};

#endif
