// Stored events: the exact bytes of the current record, round trips, older (schema-1) records and their
// conversion, and damaged input.

#include "scheduler/event_lists.h"
#include "scheduler/timer_event.h"

#include "framework/archive.h"

#include "scheduler_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv {

// A stand-in for a macro record that older event records refer to.
class CSchedTestMacro : public CObject {
public:
    KV_DECLARE_SERIAL(CSchedTestMacro);
    // Returned by the reader that StoredEvents and LegacyTable install, which is how events read
    // from schema-1 records learn their macro's identity.
    MacroGuid guid;
    // In the hand-written schema-1 bytes, the four guid words follow the class header directly.
    void Serialize(CArchive& ar) override {
        CObject::Serialize(ar);
        guid.Serialize(ar);
    }
};
// Schema 1 matches the NewClass("CSchedTestMacro", 1) headers written by the tests below.
KV_IMPLEMENT_SERIAL(CSchedTestMacro, CObject, 1);

namespace {

using test::At;

// Little-endian bytes written by hand, independently of the archive's writer.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& W(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // Takes int64_t so that both negative values and 0xFFFFFFFF can be passed; only the low 32
    // bits are kept, so -1 and 0xFFFFFFFF give the same bytes FF FF FF FF.
    Bytes& D(int64_t v) {
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
        return *this;
    }
    Bytes& Text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A new-class header is the 0xFFFF marker, the schema, the name length as a word and the name
    // without a terminator. Classes and objects then share one running index: a later word 0x8000
    // plus an index reuses a known class (0x8001 in a list that starts with CTimerEvent), and a
    // plain index such as 0x0002 refers back to an object already read.
    Bytes& NewClass(const std::string& name, uint16_t schema) {
        return W(0xFFFF).W(schema).W(static_cast<uint16_t>(name.size())).Text(name);
    }
    Bytes& Guid(const MacroGuid& g) {
        // Each of the guid's words is written as four little-endian bytes, in array order.
        for (uint32_t w : g.words) {
            D(w);
        }
        return *this;
    }
};

class StoredEvents : public ::testing::Test {
protected:
    // The reader maps a CSchedTestMacro to its guid and any other object to an empty guid. The
    // previous reader is kept so that TearDown can put it back for later tests.
    void SetUp() override {
        RegisterSchedulerClasses();
        previous_ = SetMacroObjectGuidReader([](const CObject* object) {
            const auto* macro = DynamicDowncast<CSchedTestMacro>(object);
            return macro != nullptr ? macro->guid : MacroGuid{};
        });
    }
    void TearDown() override { SetMacroObjectGuidReader(previous_); }

    // Passed to every decode call and to ApplyLegacy; a converted record without a full date
    // starts on this day, which is why the hourly test fires first on 10 June.
    const CalendarDate today{2024, 6, 10};
    MacroObjectGuidReader previous_ = nullptr;
};

TEST_F(StoredEvents, WritesTheDocumentedBytes) {
    CTimerEvent weekly(test::Guid(0x11223344));
    weekly.kind = EventKind::Weekly;
    weekly.start = At(2024, 1, 8, 7, 45);
    weekly.everyNWeeks = 2;
    weekly.weekdays[0] = weekly.weekdays[5] = true;
    weekly.repeat = true;
    weekly.intervalInHours = true;
    weekly.interval = 120;
    weekly.untilMode = true;
    weekly.windowHours = 18;
    weekly.windowMinutes = 30;
    weekly.endYear = 2030;
    weekly.endMonth = 6;
    weekly.endDay = 1;
    weekly.next = At(2024, 1, 8, 7, 45); // never stored
    CTimerEvent pattern(test::Guid(2));
    pattern.kind = EventKind::Pattern;
    pattern.pattern = "*/5 8-17 * * mon-fri";
    pattern.start = At(2024, 1, 1, 3, 4); // not stored for patterns
    CTimerEvent monthly(test::Guid(3));
    monthly.kind = EventKind::Monthly;
    monthly.start = At(2024, 2, 1, 0, 0);
    monthly.byWeekday = true;
    monthly.ordinal = 4;
    monthly.weekday = 6;
    monthly.dayOfMonth = 17; // not stored by weekday
    monthly.months[11] = true;

    Bytes expected;
    // Layout per record: the guid and the kind, then the five start fields unless the kind is a
    // pattern, then the kind's own fields. A repeat flag follows, with its five fields only when
    // it is set, then an end year, with month and day only when it is non-zero. Here: the count 3,
    // then a weekly event (kind 3) with N 2 and seven weekday flags.
    expected.D(3);
    expected.NewClass("CTimerEvent", 2).Guid(weekly.macro).D(3).D(2024).D(1).D(8).D(7).D(45);
    expected.D(2).D(1).D(0).D(0).D(0).D(0).D(1).D(0);
    // Repeat flag, hours flag, interval 120, until flag, window 18:30, then the end date
    // 2030-06-01.
    expected.D(1).D(1).D(120).D(1).D(18).D(30).D(2030).D(6).D(1);
    // Kind 5, a one-byte length and the text, then a cleared repeat flag and end year 0; the
    // pattern's start is not written.
    expected.W(0x8001).Guid(pattern.macro).D(5);
    expected.b.push_back(static_cast<uint8_t>(pattern.pattern.size()));
    expected.Text(pattern.pattern).D(0).D(0);
    expected.W(0x8001).Guid(monthly.macro).D(4).D(2024).D(2).D(1).D(0).D(0);
    // By weekday: the flag, ordinal 4 and weekday 6 take the place of the day of month, followed
    // by twelve month flags with only December set.
    expected.D(1).D(4).D(6);
    for (int m = 0; m < 12; ++m) {
        expected.D(m == 11 ? 1 : 0);
    }
    expected.D(0).D(0);

    TimerEventArray list{weekly, pattern, monthly};
    EXPECT_EQ(EncodeServerEventList(list), expected.b);

    // Fields that are not written come back at their defaults: no next time, no pattern start, day
    // of month 0.
    TimerEventArray read = DecodeServerEventList(expected.b, today);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].start, weekly.start);
    EXPECT_EQ(read[0].weekdays, weekly.weekdays);
    EXPECT_EQ(read[0].windowMinutes, 30);
    EXPECT_EQ(read[0].endDay, 1);
    EXPECT_TRUE(read[0].next.IsNone());
    EXPECT_EQ(read[1].pattern, pattern.pattern);
    EXPECT_EQ(read[1].start.year, 0) << "a pattern has no start date";
    EXPECT_EQ(read[2].ordinal, 4);
    EXPECT_EQ(read[2].weekday, 6);
    EXPECT_EQ(read[2].dayOfMonth, 0);
    EXPECT_EQ(read[2].macro, test::Guid(3));
}

// Events with random fields of every kind (unused fields left at their defaults) read back equal.
TEST_F(StoredEvents, RandomEventsRoundTrip) {
    // Fixed seed, so a failure repeats on every run.
    std::mt19937 rng(99);
    auto num = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    TimerEventArray events;
    for (int i = 0; i < 500; ++i) {
        CTimerEvent e(test::Guid(static_cast<uint32_t>(num(1, 1 << 30))));
        // The range 0 to 5 includes None and Pattern, whose value is 5 in the documented bytes.
        e.kind = static_cast<EventKind>(num(0, 5));
        if (e.kind != EventKind::None && e.kind != EventKind::Pattern) {
            // The ranges reach past valid values (month -1 to 14, hour 25, minute 61), so invalid
            // starts must round-trip too.
            e.start = At(num(-5, 3000), num(-1, 14), num(0, 33), num(-1, 25), num(-1, 61));
        }
        switch (e.kind) {
        case EventKind::EveryNDays:
            e.everyNDays = num(INT32_MIN, INT32_MAX);
            break;
        case EventKind::Weekly:
            e.everyNWeeks = num(0, 10001);
            for (bool& d : e.weekdays) {
                d = num(0, 1) != 0;
            }
            break;
        case EventKind::Monthly:
            e.byWeekday = num(0, 1) != 0;
            (e.byWeekday ? e.ordinal : e.dayOfMonth) = num(-2, 40);
            if (e.byWeekday) {
                e.weekday = num(0, 8);
            }
            for (bool& m : e.months) {
                m = num(0, 1) != 0;
            }
            break;
        case EventKind::Pattern:
            // Up to 300 characters, more than a single length byte can hold.
            e.pattern = std::string(static_cast<size_t>(num(0, 300)), static_cast<char>(num(32, 126)));
            break;
        default:
            break;
        }
        // Repeat fields are set only together with the flag, since they are written only when it
        // is set.
        if (num(0, 1)) {
            e.repeat = true;
            e.intervalInHours = num(0, 1) != 0;
            e.interval = num(-10, 2000);
            e.untilMode = num(0, 1) != 0;
            e.windowHours = num(0, 30);
            e.windowMinutes = num(0, 70);
        }
        // End month and day go only with a non-zero year, for the same reason.
        if (num(0, 1)) {
            e.endYear = num(1, 2200);
            e.endMonth = num(1, 12);
            e.endDay = num(1, 31);
        }
        events.push_back(e);
    }
    std::vector<uint8_t> bytes = EncodeServerEventList(events);
    TimerEventArray read = DecodeServerEventList(bytes, today);
    ASSERT_EQ(read.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const CTimerEvent& a = events[i];
        const CTimerEvent& b = read[i];
        EXPECT_EQ(a.macro, b.macro);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.everyNDays, b.everyNDays);
        EXPECT_EQ(a.everyNWeeks, b.everyNWeeks);
        EXPECT_EQ(a.weekdays, b.weekdays);
        EXPECT_EQ(a.byWeekday, b.byWeekday);
        EXPECT_EQ(a.ordinal, b.ordinal);
        EXPECT_EQ(a.weekday, b.weekday);
        EXPECT_EQ(a.dayOfMonth, b.dayOfMonth);
        EXPECT_EQ(a.months, b.months);
        EXPECT_EQ(a.pattern, b.pattern);
        EXPECT_EQ(a.repeat, b.repeat);
        EXPECT_EQ(a.intervalInHours, b.intervalInHours);
        EXPECT_EQ(a.interval, b.interval);
        EXPECT_EQ(a.untilMode, b.untilMode);
        EXPECT_EQ(a.windowHours, b.windowHours);
        EXPECT_EQ(a.windowMinutes, b.windowMinutes);
        EXPECT_EQ(a.endYear, b.endYear);
        EXPECT_EQ(a.endMonth, b.endMonth);
        EXPECT_EQ(a.endDay, b.endDay);
        // Whatever was read, computing a next time is safe.
        CTimerEvent c = b;
        // A read-back event that is invalid must yield no next time, and computing it must not
        // overflow.
        c.ComputeNext(At(2024, 6, 10, 12, 0), true, 3);
        if (!b.IsValid()) {
            EXPECT_TRUE(c.next.IsNone());
        }
    }
    // Encoding what was read gives back the original bytes.
    EXPECT_EQ(EncodeServerEventList(read), bytes);
}

// One schema-1 record (hour, minute, day, month, year) and what it must convert to; -1 in the
// first five fields stands for every hour, minute, day, month or year, as the rows show.
struct LegacyRow {
    int32_t hour, minute, day, month, year;
    EventKind kind;
    EventTime start;
    int32_t everyNDays = 0;
    int32_t dayOfMonth = 0;
    bool repeat = false;
    int32_t untilHour = 0, untilMinute = 0, interval = 0;
    bool inHours = false;
};

class LegacyTable : public ::testing::TestWithParam<LegacyRow> {};

// A schema-1 list: the macro record first (as the data file has the tree before the events), then the
// events, each referring back to the macro object.
TEST_P(LegacyTable, ConvertsOnLoad) {
    // Registered and restored here because this suite does not use the StoredEvents fixture.
    RegisterSchedulerClasses();
    MacroObjectGuidReader previous = SetMacroObjectGuidReader([](const CObject* object) {
        const auto* macro = DynamicDowncast<CSchedTestMacro>(object);
        return macro != nullptr ? macro->guid : MacroGuid{};
    });
    const LegacyRow& r = GetParam();
    const MacroGuid guid = test::Guid(0xABCDEF);
    Bytes in;
    in.NewClass("CSchedTestMacro", 1).Guid(guid); // class 1, object 2
    // Event count 2, then the first event's class header (index 3), a back-reference to object 2,
    // the five row fields and a 32-bit value that the loader reads and drops.
    in.D(2);
    in.NewClass("CTimerEvent", 1).W(0x0002).D(r.hour).D(r.minute).D(r.day).D(r.month).D(r.year).D(0x12345678);
    // 0x8003 reuses class 3; hour 10, minute 0 with day, month and year -1 gives a daily event
    // from 2024-06-10 10:00.
    in.W(0x8003).W(0x0002).D(10).D(0).D(-1).D(-1).D(-1).D(0); // a second record behind the dropped time value

    CArchive ar(in.b);
    ObjectRead macro = ar.ReadObject(nullptr, BackReference::Refuse);
    ASSERT_NE(macro.get(), nullptr);
    TimerEventArray events;
    ASSERT_TRUE(ReadEventList(ar, events, CalendarDate{2024, 6, 10})) << ArchiveErrorName(ar.Error());
    // Nothing left over shows that the dropped value was consumed for the first record.
    EXPECT_TRUE(ar.AtEnd());
    SetMacroObjectGuidReader(previous);
    ASSERT_EQ(events.size(), 2u);

    const CTimerEvent& e = events[0];
    EXPECT_EQ(e.macro, guid);
    EXPECT_EQ(e.kind, r.kind);
    EXPECT_FALSE(e.NeedsLoadDay());
    if (r.kind != EventKind::None) {
        EXPECT_EQ(e.start, r.start);
        EXPECT_EQ(e.everyNDays, r.everyNDays);
        EXPECT_EQ(e.dayOfMonth, r.dayOfMonth);
        EXPECT_EQ(e.repeat, r.repeat);
        if (r.kind == EventKind::Monthly) {
            EXPECT_FALSE(e.byWeekday);
            for (bool m : e.months) {
                EXPECT_TRUE(m);
            }
        }
        if (r.repeat) {
            EXPECT_TRUE(e.untilMode);
            EXPECT_EQ(e.windowHours, r.untilHour);
            EXPECT_EQ(e.windowMinutes, r.untilMinute);
            EXPECT_EQ(e.interval, r.interval);
            EXPECT_EQ(e.intervalInHours, r.inHours);
        }
    }
    EXPECT_EQ(events[1].kind, EventKind::EveryNDays);
    EXPECT_EQ(events[1].start, At(2024, 6, 10, 10, 0));
    EXPECT_EQ(events[1].macro, guid);
}

// The rows show the conversion. No day, month or year gives every day from today. A day alone, or
// a day with a month but no year, gives that day of every month. A full date gives a single event.
// Hour -1 repeats every hour, and minute -1 every minute, until the end of the day or hour. Other
// combinations, a day of 0, a year of 0 and a year of -2 give kind None.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyTable,
    ::testing::Values(
        // hour, minute, day, month, year -> kind, start, N, day of month, repeat, until, interval, hours flag
        LegacyRow{10, 30, 5, 6, 0, EventKind::None, {}},
        LegacyRow{10, 30, -1, -1, -1, EventKind::EveryNDays, At(2024, 6, 10, 10, 30), 1},
        LegacyRow{10, 30, 15, -1, -1, EventKind::Monthly, At(2024, 6, 10, 10, 30), 0, 15},
        LegacyRow{10, 30, 15, 3, -1, EventKind::Monthly, At(2024, 6, 10, 10, 30), 0, 15},
        LegacyRow{10, 30, -1, 3, -1, EventKind::None, {}}, LegacyRow{10, 30, 0, -1, -1, EventKind::None, {}},
        LegacyRow{8, 15, 24, 12, 2003, EventKind::Once, At(2003, 12, 24, 8, 15)},
        LegacyRow{-1, 30, -1, -1, -1, EventKind::EveryNDays, At(2024, 6, 10, 0, 30), 1, 0, true, 23, 30, 60,
                  true},
        LegacyRow{14, -1, 1, 1, 2004, EventKind::Once, At(2004, 1, 1, 14, 0), 0, 0, true, 14, 59, 1, false},
        LegacyRow{-1, -1, -1, -1, -1, EventKind::EveryNDays, At(2024, 6, 10, 0, 0), 1, 0, true, 23, 59, 1,
                  false},
        LegacyRow{-1, -1, 31, -1, -1, EventKind::Monthly, At(2024, 6, 10, 0, 0), 0, 31, true, 23, 59, 1,
                  false},
        LegacyRow{10, 30, 5, -1, 2004, EventKind::None, {}},
        LegacyRow{10, 30, 5, 6, -2, EventKind::None, {}}));

// Hour -1 and minute 30 convert to a daily event from today at 00:30, repeating every hour until
// 23:30. Each result is fed back as the next starting point; because ComputeNext looks strictly
// after it, the chain moves on: 22:30, 23:30, then the next day's 00:30 and 01:30.
TEST_F(StoredEvents, AConvertedHourlyEventFiresEveryHourAtItsMinute) {
    CTimerEvent e;
    e.ApplyLegacy(CTimerEvent::LegacyRecord{-1, 30, -1, -1, -1}, today);
    std::vector<EventTime> times;
    EventTime from = At(2024, 6, 10, 22, 0);
    for (int i = 0; i < 4; ++i) {
        e.ComputeNext(from, true, 0);
        times.push_back(e.next);
        from = e.next;
    }
    EXPECT_EQ(times, (std::vector<EventTime>{At(2024, 6, 10, 22, 30), At(2024, 6, 10, 23, 30),
                                             At(2024, 6, 11, 0, 30), At(2024, 6, 11, 1, 30)}));
}

// Every prefix of a valid two-event list must fail, and ReadEventList must clear a list that
// already held an event.
TEST_F(StoredEvents, DamagedInputFailsCleanlyAndLeavesTheListEmpty) {
    CTimerEvent e(test::Guid(5));
    e.kind = EventKind::Pattern;
    e.pattern = "0 0 * * *";
    e.repeat = true;
    e.interval = 5;
    e.endYear = 2030;
    e.endMonth = 1;
    e.endDay = 1;
    const std::vector<uint8_t> good = EncodeServerEventList(TimerEventArray{e, e});
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        TimerEventArray events{e};
        CArchive ar(part);
        EXPECT_FALSE(ReadEventList(ar, events, today)) << cut;
        EXPECT_TRUE(events.empty()) << cut;
        EXPECT_TRUE(DecodeServerEventList(part, today).empty()) << cut;
    }

    struct Row {
        const char* name;
        Bytes bytes;
        ArchiveError error;
    };
    std::vector<Row> rows;
    // A count of 0xFFFFFFFF followed by only two bytes of data is reported as truncation.
    rows.push_back({"a count far beyond the data", Bytes{}.D(0xFFFFFFFF).W(0), ArchiveError::Truncated});
    // A word 0 where an object is expected is a null reference, refused as bad data.
    rows.push_back({"a null reference", Bytes{}.D(1).W(0), ArchiveError::BadData});
    // Schema 3 is beyond the two schemas these tests write.
    rows.push_back({"an unknown schema",
                    Bytes{}.D(1).NewClass("CTimerEvent", 3).Guid(test::Guid(1)).D(0).D(0).D(0),
                    ArchiveError::BadSchema});
    rows.push_back({"another class", Bytes{}.D(1).NewClass("CSchedTestMacro", 1).Guid(test::Guid(1)),
                    ArchiveError::WrongClass});
    for (Row& r : rows) {
        TimerEventArray events;
        CArchive ar(r.bytes.b);
        EXPECT_FALSE(ReadEventList(ar, events, today)) << r.name;
        EXPECT_EQ(ar.Error(), r.error) << r.name << ": " << ArchiveErrorName(ar.Error());
        EXPECT_TRUE(events.empty()) << r.name;
    }
}

// Fields from a crafted record load as they are but give no next time (and nothing overflows).
TEST_F(StoredEvents, CraftedFieldsLoadButNeverFire) {
    Bytes in;
    in.D(3);
    // EveryNDays with month 0 in its start, N 1, no repeat and no end.
    in.NewClass("CTimerEvent", 2).Guid(test::Guid(1)).D(2).D(2024).D(0).D(1).D(10).D(0).D(1).D(0).D(0);
    // Weekly with year, hour and N at INT32_MAX, month 14 and minute -5, then seven weekday flags,
    // then a repeat whose interval and window are INT32_MAX.
    in.W(0x8001).Guid(test::Guid(2)).D(3).D(0x7FFFFFFF).D(14).D(31).D(0x7FFFFFFF).D(-5).D(0x7FFFFFFF);
    for (int i = 0; i < 7; ++i) {
        in.D(1);
    }
    in.D(1).D(0).D(0x7FFFFFFF).D(0).D(0x7FFFFFFF).D(0x7FFFFFFF).D(0);
    // Kind 77 is unknown: no kind fields follow, only the cleared repeat flag and end year 0.
    in.W(0x8001).Guid(test::Guid(3)).D(77).D(2024).D(1).D(1).D(0).D(0).D(0).D(0);
    TimerEventArray events = DecodeServerEventList(in.b, today);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].everyNWeeks, 0x7FFFFFFF);
    EXPECT_EQ(static_cast<int32_t>(events[2].kind), 77);
    for (CTimerEvent& e : events) {
        e.ComputeNext(At(2024, 6, 10, 12, 0), true, 0);
        EXPECT_TRUE(e.next.IsNone());
    }
}

TEST(EventLists, Operations) {
    EventLists lists;
    std::vector<EventStorage> marked;
    lists.onModified = [&](EventStorage s) { marked.push_back(s); };
    test::FakeMacros macros;
    macros.Add(test::Guid(1));
    auto event = [](uint32_t n) { return CTimerEvent(test::Guid(n)); };
    // Local holds macros 1, 2, 1; Personal holds 2; Common holds 3, 1; only macro 1 exists.
    lists.Add(EventStorage::Local, event(1));
    lists.Add(EventStorage::Local, event(2));
    lists.Add(EventStorage::Local, event(1));
    lists.Add(EventStorage::Personal, event(2));
    lists.Add(EventStorage::Common, event(3));
    lists.Add(EventStorage::Common, event(1));
    // Number 1 selects the personal list; 3 and -1 select none.
    EXPECT_EQ(lists.ListByNumber(1), &lists.List(EventStorage::Personal));
    EXPECT_EQ(lists.ListByNumber(3), nullptr);
    EXPECT_EQ(lists.ListByNumber(-1), nullptr);

    // Local has three events, so index 3 is out of range and nothing changes.
    EXPECT_FALSE(lists.RemoveAt(EventStorage::Local, 3));
    EXPECT_TRUE(lists.RemoveAt(EventStorage::Local, 0));
    ASSERT_EQ(lists.List(EventStorage::Local).size(), 2u);
    EXPECT_EQ(lists.List(EventStorage::Local)[0].macro, test::Guid(2));

    // Disconnected, the server lists are not purged: their macros cannot be looked for.
    EXPECT_EQ(lists.PurgeOrphans(macros, false), 1u);
    EXPECT_EQ(lists.List(EventStorage::Personal).size(), 1u);
    EXPECT_EQ(marked, (std::vector<EventStorage>{EventStorage::Local}));
    // Connected, Personal's macro 2 and Common's macro 3 are removed; Local has nothing left to
    // remove and is not reported again.
    EXPECT_EQ(lists.PurgeOrphans(macros, true), 2u);
    EXPECT_TRUE(lists.List(EventStorage::Personal).empty());
    ASSERT_EQ(lists.List(EventStorage::Common).size(), 1u);
    EXPECT_EQ(lists.List(EventStorage::Common)[0].macro, test::Guid(1));
    EXPECT_EQ(marked,
              (std::vector<EventStorage>{EventStorage::Local, EventStorage::Personal, EventStorage::Common}));

    // Removes the remaining local event of macro 1; Common's macro 1 stays.
    EXPECT_EQ(lists.RemoveByMacro(test::Guid(1)), 1u);
    EXPECT_TRUE(lists.List(EventStorage::Local).empty());
    EXPECT_EQ(lists.List(EventStorage::Common).size(), 1u) << "only the local list";
    // Nothing is removed and nothing is reported, so marked stays at four entries.
    EXPECT_EQ(lists.RemoveByMacro(test::Guid(1)), 0u);
    EXPECT_EQ(marked.size(), 4u);
    lists.MarkModified(EventStorage::Common);
    EXPECT_EQ(marked.back(), EventStorage::Common);
}

} // namespace
} // namespace kv
