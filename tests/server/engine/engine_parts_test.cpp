// The engine's tables on their own: locks, the answer limit of unknown keep-alives, session numbers,
// and the escaping of peer texts in the log.

#include "server/engine/answer_limiter.h"
#include "server/engine/lock_table.h"
#include "server/engine/server_log.h"
#include "server/engine/session_table.h"

#include <gtest/gtest.h>

#include <set>

namespace kv::server::test {
namespace {

using namespace std::chrono_literals;

// kStart is the default-built time point; every time in these tests is an offset from it, so no
// test reads a clock.
const net::TimePoint kStart{};

TEST(LockTable, HolderExpiryAndRelease) {
    LockTable locks;
    const MacroGuid a = NewMacroGuid(), b = NewMacroGuid(), c = NewMacroGuid();
    // Lock takes the macro, the session, the deadline and the most locks one session may hold; a
    // second session asking for a held macro gets HeldByOther.
    EXPECT_EQ(locks.Lock(a, 1, kStart + 10s, 8), LockTable::LockResult::Locked);
    EXPECT_EQ(locks.Lock(a, 2, kStart + 10s, 8), LockTable::LockResult::HeldByOther);
    EXPECT_EQ(locks.Lock(b, 1, kStart + 5s, 8), LockTable::LockResult::Locked);
    EXPECT_EQ(locks.Lock(c, 2, kStart + 20s, 8), LockTable::LockResult::Locked);
    // NextExpiry is the earliest deadline of the held locks: of 10s, 5s and 20s it is b's 5s.
    EXPECT_EQ(locks.NextExpiry(), kStart + 5s);

    // The holder locking again only moves the deadline, here from 5s to 30s, which is why b
    // survives the expiry below.
    EXPECT_EQ(locks.Lock(b, 1, kStart + 30s, 8), LockTable::LockResult::Locked) << "refreshed";
    // a's deadline is exactly 10s and it goes, so a deadline equal to the given time counts as
    // passed.
    locks.Expire(kStart + 10s);
    EXPECT_FALSE(locks.Holder(a).has_value());
    EXPECT_EQ(locks.Holder(b), 1);
    EXPECT_EQ(locks.Holder(c), 2);

    // Releasing a session drops every lock it holds, here b, and leaves other sessions' locks
    // alone.
    locks.ReleaseSession(1);
    EXPECT_FALSE(locks.Holder(b).has_value());
    EXPECT_EQ(locks.CountFor(1), 0u);
    EXPECT_EQ(locks.NextExpiry(), kStart + 20s) << "released locks leave no deadline behind";
    // Only the holding session can unlock; another session's Unlock returns false and keeps the
    // lock.
    EXPECT_FALSE(locks.Unlock(c, 1));
    EXPECT_TRUE(locks.Unlock(c, 2));
    EXPECT_EQ(locks.Count(), 0u);
    EXPECT_FALSE(locks.NextExpiry().has_value());
}

TEST(LockTable, BoundPerSession) {
    LockTable locks;
    const MacroGuid a = NewMacroGuid(), b = NewMacroGuid(), c = NewMacroGuid();
    EXPECT_EQ(locks.Lock(a, 1, kStart + 1s, 2), LockTable::LockResult::Locked);
    EXPECT_EQ(locks.Lock(b, 1, kStart + 1s, 2), LockTable::LockResult::Locked);
    // With a bound of 2 and a and b held, a third distinct macro for session 1 is TooMany.
    EXPECT_EQ(locks.Lock(c, 1, kStart + 1s, 2), LockTable::LockResult::TooMany);
    // Relocking a macro the session already holds is allowed even at the bound, since it adds no
    // lock.
    EXPECT_EQ(locks.Lock(a, 1, kStart + 2s, 2), LockTable::LockResult::Locked);
    EXPECT_EQ(locks.Lock(c, 2, kStart + 1s, 2), LockTable::LockResult::Locked)
        << "other sessions have their own";
    // c is held by session 2, so the holder check answers before the bound of 0 is looked at.
    EXPECT_EQ(locks.Lock(c, 1, kStart + 1s, 0), LockTable::LockResult::HeldByOther);
}

TEST(AnswerLimiter, OncePerIntervalPerAddressWithinABoundedTable) {
    // One answer per address per 60s, and at most two addresses remembered.
    AnswerLimiter limiter(60s, 2);
    const auto one = *net::IpAddress::Parse("10.0.0.1");
    const auto two = *net::IpAddress::Parse("10.0.0.2");
    const auto three = *net::IpAddress::Parse("::1");
    EXPECT_TRUE(limiter.Allow(one, kStart));
    // 59s after the first answer is still inside the interval.
    EXPECT_FALSE(limiter.Allow(one, kStart + 59s));
    EXPECT_TRUE(limiter.Allow(two, kStart + 1s));
    // Both remembered addresses were answered within the last 60s, so none can be replaced and
    // three gets no answer.
    EXPECT_FALSE(limiter.Allow(three, kStart + 2s)) << "table full of recent answers";
    // Exactly 60s after the last answer is enough for one to be answered again.
    EXPECT_TRUE(limiter.Allow(one, kStart + 60s));
    // two was answered at 1s, so at 61s its entry is 60s old and three can take its place.
    EXPECT_TRUE(limiter.Allow(three, kStart + 61s)) << "two's entry is old enough to go";
}

TEST(SessionTable, NumbersAreNonZeroAndNeverShared) {
    SessionTable sessions;
    std::set<uint16_t> seen;
    // 2000 reservations with no release in between: each must be non-zero and unlike all before
    // it.
    for (int i = 0; i < 2000; ++i) {
        const uint16_t number = sessions.ReserveNumber();
        ASSERT_NE(number, 0);
        ASSERT_TRUE(seen.insert(number).second) << "number " << number << " handed out twice";
    }
    // The smallest reserved number, opened as a session below.
    const uint16_t live = *seen.begin();
    Session session;
    session.number = live;
    session.address = *net::IpAddress::Parse("127.0.0.1");
    session.userName = "u";
    // PopExpired at the same instant that was passed to Open hands back this session's number.
    const uint64_t serial = sessions.Open(session, kStart + 1s).serial;
    EXPECT_TRUE(sessions.HasSessionFrom(session.address));
    EXPECT_EQ(sessions.PopExpired(kStart + 1s), live);
    sessions.Close(live);
    EXPECT_FALSE(sessions.HasSessionFrom(session.address));
    sessions.ReleaseNumber(live); // no effect on a number that became a session
    // Opening the same number again gives a different serial, so the two sessions are never mixed
    // up.
    EXPECT_NE(sessions.Open(session, kStart + 2s).serial, serial) << "a reused number is a new session";
}

TEST(ServerLog, PeerTextsAreEscapedAndCut) {
    EXPECT_EQ(EscapePeerText("alice"), "alice");
    // Newline, quote, backslash and bytes outside printable text each become a backslash, x and
    // two hex digits; plain letters stay.
    EXPECT_EQ(EscapePeerText(std::string("a\nb\"\\\x01\xff", 7)), "a\\x0ab\\x22\\x5c\\x01\\xff");
    // The second argument cuts the text to that many characters and marks the cut with three dots.
    EXPECT_EQ(EscapePeerText(std::string(100, 'x'), 4), "xxxx...");
}

} // namespace
} // namespace kv::server::test
