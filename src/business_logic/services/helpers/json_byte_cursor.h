#pragma once
// Where a JSON reader stands in a text held as bytes, and the two steps every reader takes: skip
// white space, and consume one expected character.
namespace vornalis {

class JsonByteCursor {
public:
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) {
            ++m_p;
        }
    }

    // Consumes `c` (after white space) when it is next.
    bool take(char c)
    {
        skipSpace();
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

protected:
    JsonByteCursor(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    const char* m_begin;
    const char* m_p;
    const char* m_end;
};

} // namespace vornalis
