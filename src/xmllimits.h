#ifndef XMLLIMITS_H
#define XMLLIMITS_H

#include <QString>

class QIODevice;

// A quick pass over the raw bytes of an XML document that measures what the
// stream reader would otherwise pay for dearly: the reader checks an element's
// attributes against each other (time grows with the square of their count),
// and an indented copy grows with the square of the nesting depth.
class XmlLimits
{
public:
    static const int MaxDepth = 256;
    static const int MaxAttributes = 1000;
    static const qint64 MaxValueSize = 64 * 1024 * 1024;

    // Reads the device to its end. Empty when the document keeps within the
    // bounds, else the reason it does not.
    QString check(QIODevice& device);
    // The deepest nesting seen by the last check.
    int depth() const { return m_maxDepth; }

private:
    enum class State { Text, Open, Bang, Tag, EndTag, Quoted, Comment, CData, Instruction, Declaration };

    bool step(char c);
    bool countValue();
    bool endsWith(char c, char repeated, int count);

    State m_state = State::Text;
    char m_quote = 0;
    char m_last = 0;
    int m_run = 0;
    int m_depth = 0;
    int m_maxDepth = 0;
    int m_attributes = 0;
    int m_brackets = 0;
    qint64 m_valueSize = 0;
    QString m_error;
};

#endif // XMLLIMITS_H
