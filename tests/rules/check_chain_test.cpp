// The check chain on one line: the first reason of the chain, the line as
// the checks leave it, and the report entries of each verdict.
#include "rules/check_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/record_line.h"
#include "rules/recording_report.h"

namespace talsift {
namespace {

// Two days before the tests' today, 22 Dec 2026.
constexpr std::string_view kRecent = "20-Dec-2026";

// What the chain reads in these tests: every check on, today 22 Dec 2026,
// Max_Age 20, DK2XY locked out.
struct EveryCheck {
  EveryCheck() {
    // With exclude_mode on, the lockout list counts, and a locked-out record is reported only when
    // large_report is on as well. Without either flag the last row of the first test would fail.
    settings.report_mode = settings.large_report = settings.exclude_mode = true;
    settings.name_check = settings.qth_check = true;
    lockout.Insert("DK2XY");
  }
  // Static, because it runs while the object's members are still being initialised. It fills a
  // local table and returns it, so that the member can be const.
  static MonthNames Months() {
    MonthNames months;
    FillMonthNames(months);
    return months;
  }
  RunSettings settings;
  // Must stay declared above age: members are initialised in the order of their declaration, and
  // age is built from this table.
  const MonthNames months = Months();
  const ConnectAgeFilter age{months, "20261222", 20};
  LockoutTable lockout;
};

// The chain on one line and the entries that belong to its verdict, with
// every check on: today 22 Dec 2026, Max_Age 20, DK2XY locked out.
TEST(JudgeLine, GivesTheFirstReasonOfTheChainAndItsEntries) {
  // An empty key means that the key is not compared at all, not that it must be empty. The rows
  // that fail before the callsign check leave it so.
  struct Row {
    const char* what;
    std::string line;
    Reason reason;
    std::string key;                   // the CallsignKey, when the callsign check ran
    std::vector<std::string> entries;  // with the large report
  };
  // 1 Dec is 21 days before 22 Dec, one more than the 20 allowed, while kRecent is only 2 days old
  // and passes.
  const std::string old = RecordLine("DL1ABC", "Hans", "Berlin", "01-Dec-2026");
  // November has 30 days, so the date has the right form but names no day. The entry still shows
  // it in digits, as 20261131.
  const std::string bad_date = RecordLine("DL1ABC", "Hans", "Berlin", "31-Nov-2026");
  // Month names are matched with their case, so DEC is not Dec. The date entry then carries the
  // letters EC where the two digits of the month would stand: 2026EC20.
  const std::string capital_month = RecordLine("DL1ABC", "Hans", "Berlin", "20-DEC-2026");
  const std::string bad_name = RecordLine("DL1ABC", "xxx", "Berlin", kRecent);
  const std::string help_name = RecordLine("DL1ABC", "Helpme", "Berlin", kRecent);
  // The name is checked before the QTH, so by the time QRV fails, hans has already become Hans.
  // The entry shows that cleaned name beside the QTH as it was read.
  const std::string bad_qth = RecordLine("DL1ABC", "hans", "QRV", kRecent);
  const std::string junk_qth = RecordLine("DL1ABC", "hans", "sh/dx", kRecent);
  const std::string bad_call = RecordLine("dl1abc", "hans", "berlin", kRecent);
  const std::string locked = RecordLine("DK2XY", "hans", "berlin", kRecent);
  // The name starts in column 14 and the QTH in column 36, so this line ends at column 41, far
  // short of the date in column 116. The age rejection is still reported, but with no Datum_Greg
  // entry before it.
  const std::string short_line = "DL1ABC       Hans                  Berlin";
  // The expected rejection entries are built with RejectionLine itself, so these rows check which
  // prefix and which state of the line are reported. The literal text of such entries is checked
  // in the ReportVerdict test below.
  const Row rows[] = {
      {"kept, columns rewritten", RecordLine("DL1ABC-7", "hans", "berlin", kRecent), Reason::kKept, "DL1ABC", {}},
      {"empty line", "", Reason::kEmptyLine, "", {}},
      {"too old", old, Reason::kTooOld, "", {std::string(RejectionLine(kAgePrefix, old).View())}},
      {"no such day",
       bad_date,
       Reason::kUnreadableDate,
       "",
       {"Datum_Greg ! 20261131" + bad_date.substr(0, 56), std::string(RejectionLine(kAgePrefix, bad_date).View())}},
      {"month in capitals",
       capital_month,
       Reason::kUnreadableDate,
       "",
       {"Datum_Greg ! 2026EC20" + capital_month.substr(0, 56),
        std::string(RejectionLine(kAgePrefix, capital_month).View())}},
      {"line ending before the date: no date entry",
       short_line,
       Reason::kUnreadableDate,
       "",
       {std::string(RejectionLine(kAgePrefix, short_line).View())}},
      {"name of one character", RecordLine("DL1ABC", "X", "Berlin", kRecent), Reason::kShortName, "", {}},
      {"junk name, shown rewritten",
       bad_name,
       Reason::kName,
       "",
       {std::string(RejectionLine(kNamePrefix, RecordLine("DL1ABC", "Xxx", "Berlin", kRecent)).View())}},
      {"command word in the name, shown as read",
       help_name,
       Reason::kName,
       "",
       {std::string(RejectionLine(kNamePrefix, help_name).View())}},
      {"nothing left of the QTH, shown with the cleaned name",
       bad_qth,
       Reason::kQth,
       "",
       {std::string(RejectionLine(kQthPrefix, RecordLine("DL1ABC", "Hans", "QRV", kRecent)).View())}},
      {"forbidden text in the QTH, shown rewritten",
       junk_qth,
       Reason::kQth,
       "",
       {std::string(RejectionLine(kQthPrefix, RecordLine("DL1ABC", "Hans", "SH/DX", kRecent)).View())}},
      {"implausible callsign, shown with both columns cleaned",
       bad_call,
       Reason::kCallsign,
       "dl1abc",
       {std::string(RejectionLine(kCallPrefix, RecordLine("dl1abc", "Hans", "BERLIN", kRecent)).View())}},
      {"locked out",
       locked,
       Reason::kLocked,
       "DK2XY",
       {std::string(RejectionLine(kLockPrefix, RecordLine("DK2XY", "Hans", "BERLIN", kRecent)).View())}},
  };
  const EveryCheck every;
  // No keep list is given here, so each record is judged by the plain chain.
  const LineChecks checks{every.settings, every.age, every.lockout};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Verdict v = JudgeLine(row.line, checks);
    EXPECT_EQ(v.reason, row.reason);
    if (!row.key.empty()) {
      EXPECT_EQ(v.key.View(), row.key);
    }
    // A new report for each row, so that the comparison sees the entries of this verdict alone.
    RecordingReport report;
    ReportVerdict(v, checks, report);
    EXPECT_EQ(report.entries, row.entries);
  }
}

// A station on the keep list: nothing but the callsign and lockout checks
// drops it. would_go holds the first reason of the chain that would have;
// a column that passes its check is rewritten, one that would drop the
// record stays as read. Every check on, DL1ABC and DK2XY kept, DK2XY and
// G4ABC locked out.
TEST(JudgeLine, KeepsAStationOfTheKeepListWhateverItsAgeNameOrQth) {
  // would_go is kKept when the keep list saved the record from nothing. That also holds for
  // records that are dropped all the same, by the lockout list, by the callsign check or because
  // the station is not on the keep list.
  struct Row {
    const char* what;
    std::string line;
    Reason reason, would_go;
    std::string written;  // the verdict's line
  };
  // Fails twice, by age and by name. would_go must give the age, which comes first in the chain,
  // while the name stays as read because of its own failure and the QTH is still cleaned.
  const std::string as_read_name = RecordLine("DL1ABC-1", "xxx", "berlin", "01-Dec-2026");
  // The written line shows how far the chain went. DL1ABD is not kept and stops at its age, so
  // hans and berlin stay untouched, whereas a kept station that is too old has both columns
  // cleaned. The line that ends before the date comes back filled up to column 113, the end of the
  // QTH.
  const Row rows[] = {
      {"young: kept as without the list", RecordLine("DL1ABC-1", "hans", "berlin", kRecent), Reason::kKept,
       Reason::kKept, RecordLine("DL1ABC-1", "Hans", "BERLIN", kRecent)},
      {"too old, both columns cleaned", RecordLine("DL1ABC-2", "hans", "berlin jo62qm", "01-Dec-2026"), Reason::kKept,
       Reason::kTooOld, RecordLine("DL1ABC-2", "Hans", "BERLIN", "01-Dec-2026")},
      {"unreadable date", RecordLine("DL1ABC", "hans", "berlin", "31-Nov-2026"), Reason::kKept, Reason::kUnreadableDate,
       RecordLine("DL1ABC", "Hans", "BERLIN", "31-Nov-2026")},
      {"a line that ends before the date", "DL1ABC       hans                  berlin", Reason::kKept,
       Reason::kUnreadableDate, RecordLine("DL1ABC", "Hans", "BERLIN", "").substr(0, 113)},
      {"short name, the QTH still cleaned", RecordLine("DL1ABC", "x", "berlin", kRecent), Reason::kKept,
       Reason::kShortName, RecordLine("DL1ABC", "x", "BERLIN", kRecent)},
      {"junk name as read, the QTH cleaned", RecordLine("DL1ABC", "xxx", "berlin", kRecent), Reason::kKept,
       Reason::kName, RecordLine("DL1ABC", "xxx", "BERLIN", kRecent)},
      {"command word in the name", RecordLine("DL1ABC", "Helpme", "berlin", kRecent), Reason::kKept, Reason::kName,
       RecordLine("DL1ABC", "Helpme", "BERLIN", kRecent)},
      {"junk QTH as read, the name cleaned", RecordLine("DL1ABC", "hans", "sh/dx", kRecent), Reason::kKept,
       Reason::kQth, RecordLine("DL1ABC", "Hans", "sh/dx", kRecent)},
      {"nothing left of the QTH", RecordLine("DL1ABC", "hans", "QRV", kRecent), Reason::kKept, Reason::kQth,
       RecordLine("DL1ABC", "Hans", "QRV", kRecent)},
      {"too old and a junk name: the age comes first", as_read_name, Reason::kKept, Reason::kTooOld,
       RecordLine("DL1ABC-1", "xxx", "BERLIN", "01-Dec-2026")},
      {"on both lists: locked out", RecordLine("DK2XY", "hans", "berlin", "01-Dec-2026"), Reason::kLocked,
       Reason::kKept, RecordLine("DK2XY", "Hans", "BERLIN", "01-Dec-2026")},
      {"another station: judged as without the list", RecordLine("DL1ABD", "hans", "berlin", "01-Dec-2026"),
       Reason::kTooOld, Reason::kKept, RecordLine("DL1ABD", "hans", "berlin", "01-Dec-2026")},
      {"the key keeps its case", RecordLine("dl1abc", "hans", "berlin", kRecent), Reason::kCallsign, Reason::kKept,
       RecordLine("dl1abc", "Hans", "BERLIN", kRecent)},
      {"locked out, not on the keep list", RecordLine("G4ABC", "hans", "berlin", kRecent), Reason::kLocked,
       Reason::kKept, RecordLine("G4ABC", "Hans", "BERLIN", kRecent)},
  };
  EveryCheck every;
  // With this, each pairing of the lists occurs: DL1ABC is only kept, G4ABC only locked out, DK2XY
  // on both and DL1ABD on neither.
  every.lockout.Insert("G4ABC");
  KeepList keep;
  keep.Insert("DL1ABC");
  keep.Insert("DK2XY");
  const LineChecks checks{every.settings, every.age, every.lockout, &keep};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Verdict v = JudgeLine(row.line, checks);
    EXPECT_EQ(v.reason, row.reason);
    EXPECT_EQ(v.would_go, row.would_go);
    EXPECT_EQ(v.line.View(), row.written);
    // OnKeepList tells only whether the key is on the list, not the verdict, so it is true for
    // DK2XY although that station is locked out. The SSID does not matter: DL1ABC-1 and DL1ABC-2
    // both give DL1ABC. The lower-case dl1abc does not match.
    EXPECT_EQ(OnKeepList(row.line, checks), row.line.starts_with("DL1ABC") || row.line.starts_with("DK2XY"));
  }
}

// The verdicts are set by hand instead of coming from JudgeLine, so that the entries are tested
// apart from the chain.
TEST(ReportVerdict, WritesEachEntryAsTheReportSizeAsks) {
  RunSettings settings;
  settings.report_mode = true;
  MonthNames months;
  FillMonthNames(months);
  const ConnectAgeFilter age(months, "20261222", 20);
  LockoutTable lockout;
  const LineChecks checks{settings, age, lockout};
  Verdict v;
  v.line.Assign(RecordLine("DL1AB/P", "Hans", "BERLIN", kRecent));
  // BERLIN ends at column 41 of the line, so 24 spaces fill the entry up to the 65th character.
  // With the 12 characters of the prefix that makes 77.
  const struct {
    Reason reason;
    bool large;
    std::vector<std::string> entries;
  } rows[] = {
      // The prefix and the first 65 characters of the line.
      {Reason::kCallsign, false, {"-Call      :DL1AB/P      Hans                  BERLIN" + std::string(24, ' ')}},
      {Reason::kDuplicate, false, {"-DoubleCall:DL1AB/P      Hans                  BERLIN" + std::string(24, ' ')}},
      // A locked-out record is reported in the large report only.
      {Reason::kLocked, false, {}},
      {Reason::kLocked, true, {"-Lock      :DL1AB/P      Hans                  BERLIN" + std::string(24, ' ')}},
      {Reason::kKept, true, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.reason));
    // checks was built before the loop and must see this change, so the settings have to be the
    // same object that it was given, not a copy.
    settings.large_report = row.large;
    v.reason = row.reason;
    RecordingReport report;
    ReportVerdict(v, checks, report);
    EXPECT_EQ(report.entries, row.entries);
  }
  // A date entry never passes 77 characters.
  v.line.Assign(RecordLine("DL1ABC", "Hans M\x81ller", "M\x9anchen JN58TD", "29-Feb-2027"));
  // 2027 is no leap year, so 29 Feb does not exist. large_report is still on from the last row of
  // the loop.
  v.reason = Reason::kUnreadableDate;
  RecordingReport report;
  ReportVerdict(v, checks, report);
  // Stops the test here if the count is wrong, since the next lines read entries[0]. The date
  // entry comes first and the age rejection second.
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_EQ(report.entries[0], "Datum_Greg ! 20270229DL1ABC       Hans M\x81ller           M\x9anchen JN58TD       ");
  // 13 characters of "Datum_Greg ! ", 8 of the date and the first 56 of the line. The umlauts are
  // single bytes, so size() counts characters here.
  EXPECT_EQ(report.entries[0].size(), 77u);
}

}  // namespace
}  // namespace talsift
