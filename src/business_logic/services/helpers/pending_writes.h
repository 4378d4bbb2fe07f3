#pragma once
// The writes of application files under way, counted process-wide, so that the program can wait,
// before it ends, until every change already queued has reached the disk.
//
//     const PendingWrites::Token writing = PendingWrites::start(); // for the whole write
#include <QCoroTask>

#include <chrono>

namespace vornalis {

class PendingWrites {
public:
    PendingWrites() = delete;

    // Counts one write for as long as it lives.
    class Token {
    public:
        Token();
        ~Token();
        Token(Token&& other) noexcept;
        Token& operator=(Token&&) = delete;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

    private:
        bool m_counted = true;
    };

    static Token start() { return Token(); }
    static int count();
    // Completes once no write is under way, or once `limit` has passed on the time source;
    // true when every write ended.
    static QCoro::Task<bool> settled(std::chrono::milliseconds limit);
};

} // namespace vornalis
