/*
 * Runs a state machine over the bytes of an XML document, read in chunks of 1 MB, and stops at the
 * first bound exceeded. The state lives in members, so a tag or value may be split between two
 * chunks. When step() returns false it has set m_error, and that ends both loops of check().
 */
#include "xmllimits.h"

#include <QCoreApplication>
#include <QIODevice>

QString XmlLimits::check(QIODevice& device)
{
    *this = XmlLimits();
    while (m_error.isEmpty() && !device.atEnd()) {
        // A read that yields nothing also ends the loop, so a device that fails before its end
        // cannot keep it spinning.
        const QByteArray chunk = device.read(1 << 20);
        if (chunk.isEmpty())
            break;
        for (char c : chunk) {
            if (!step(c))
                break;
        }
    }
    return m_error;
}

bool XmlLimits::countValue()
{
    if (++m_valueSize <= MaxValueSize)
        return true;
    m_error = QCoreApplication::translate("XmlLimits", "The file holds a value larger than %1 MB.")
                  .arg(MaxValueSize / (1024 * 1024));
    return false;
}

// Tracks a run of the repeated character so that "-->", "]]>" and "?>" are
// found however they fall across reads.
bool XmlLimits::endsWith(char c, char repeated, int count)
{
    // The run may be longer than needed: "--->" counts three dashes and still ends a comment.
    if (c == '>' && m_run >= count)
        return true;
    m_run = (c == repeated) ? m_run + 1 : 0;
    return false;
}

bool XmlLimits::step(char c)
{
    switch (m_state) {
    case State::Text:
        if (c == '<') {
            m_state = State::Open;
            m_valueSize = 0;
        } else {
            return countValue();
        }
        break;
    case State::Open:
        // The run may still hold the characters that closed an earlier comment or CDATA section.
        m_run = 0;
        if (c == '!') {
            m_state = State::Bang;
        } else if (c == '?') {
            m_state = State::Instruction;
        } else if (c == '/') {
            m_state = State::EndTag;
        } else {
            m_state = State::Tag;
            m_attributes = 0;
            m_last = c;
        }
        break;
    case State::Bang:
        m_state = c == '-' ? State::Comment : c == '[' ? State::CData : State::Declaration;
        m_brackets = 0;
        m_valueSize = 0;
        break;
    case State::Tag:
        if (c == '"' || c == '\'') {
            m_quote = c;
            m_valueSize = 0;
            m_state = State::Quoted;
        } else if (c == '=') {
            // An equals sign inside a value is consumed by the Quoted state, so each one seen here
            // stands for an attribute.
            if (++m_attributes > MaxAttributes) {
                m_error = QCoreApplication::translate("XmlLimits", "An element of the file has more than %1 attributes.")
                              .arg(MaxAttributes);
                return false;
            }
        } else if (c == '>') {
            m_state = State::Text;
            m_valueSize = 0;
            // In "<a/>" the last non-blank character before '>' is the slash, so the depth stays;
            // "<a>" raises it by one.
            if (m_last != '/' && ++m_depth > m_maxDepth) {
                m_maxDepth = m_depth;
                if (m_depth > MaxDepth) {
                    m_error = QCoreApplication::translate("XmlLimits", "The file nests its elements more than %1 levels deep.")
                                  .arg(MaxDepth);
                    return false;
                }
            }
        }
        if (m_state == State::Tag && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            m_last = c;
        break;
    case State::Quoted:
        if (c == m_quote) {
            m_state = State::Tag;
            m_last = c;
        } else {
            return countValue();
        }
        break;
    case State::EndTag:
        if (c == '>') {
            m_state = State::Text;
            m_valueSize = 0;
            // A stray end tag cannot take the depth below zero.
            if (m_depth > 0)
                --m_depth;
        }
        break;
    case State::Comment:
        if (endsWith(c, '-', 2))
            m_state = State::Text;
        break;
    case State::CData:
        if (endsWith(c, ']', 2)) {
            m_state = State::Text;
            m_valueSize = 0;
        } else {
            return countValue();
        }
        break;
    case State::Instruction:
        if (endsWith(c, '?', 1))
            m_state = State::Text;
        break;
    case State::Declaration:
        // In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the first '>' falls inside the brackets and is
        // passed over; the second ends the declaration.
        if (c == '[')
            ++m_brackets;
        else if (c == ']')
            --m_brackets;
        else if (c == '>' && m_brackets <= 0)
            m_state = State::Text;
        break;
    }
    return true;
}
