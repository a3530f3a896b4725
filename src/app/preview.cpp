// The preview's text and JSON forms.
#include "app/preview.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "app/line_wrap.h"
#include "rules/age.h"

namespace talsift {

namespace {

// Turns the tallied figures of a preview into screen lines or one line of JSON, and words the
// refusal when a run would drop too many records. The text and JSON forms walk the same table of
// reasons, so both list the counts in the same order. Padding and percentage helpers build the
// text rows, while the JSON is appended piece by piece to one string whose last character decides
// where commas go. Nothing here prints or keeps state: callers receive finished strings.
struct ReasonName {
  // Selects the count by value, so the order of the table affects only the order of the output.
  Reason reason;
  std::string_view label;  // in the text
  // Written between quotes without escaping, so a key must hold no quote, backslash or control
  // character.
  std::string_view key;    // in the JSON object
};

// In the order of the chain, kept last.
constexpr std::array<ReasonName, kReasonCount> kReasonNames = {{
    {Reason::kEmptyLine, "empty line", "empty_line"},
    {Reason::kTooOld, "too old", "too_old"},
    {Reason::kUnreadableDate, "unreadable date", "unreadable_date"},
    {Reason::kShortName, "short name", "short_name"},
    {Reason::kName, "junk name", "junk_name"},
    {Reason::kQth, "junk QTH", "junk_qth"},
    {Reason::kCallsign, "implausible callsign", "implausible_callsign"},
    {Reason::kLocked, "locked out", "locked_out"},
    {Reason::kDuplicate, "duplicate", "duplicate"},
    {Reason::kKept, "kept", "kept"},
}};

constexpr char kBlock = '\xDB';
constexpr std::string_view kIndent = "  ";
constexpr std::string_view kProcessedLabel = "Processed Records";
// The row after "kept" with a keep list: the records in it that the list
// alone keeps.
constexpr std::string_view kKeptByListLabel = "kept by KEEP.LST";
// The widest label of the counts by reason.
constexpr std::size_t kLabelWidth = [] {
  std::size_t width = std::max(kProcessedLabel.size(), kKeptByListLabel.size());
  for (const ReasonName& r : kReasonNames) width = std::max(width, r.label.size());
  return width;
}();
// "100.0 %", the widest share.
constexpr std::size_t kShareWidth = 7;
// Counts take as many digits as Processed Records has, and at least these,
// so that the layout of one host's previews stays the same from day to day.
constexpr std::size_t kLeastCountWidth = 5;
constexpr std::string_view kDroppedHeading = "% dropped";
// The marks after a row's figures, "  <- in force"; where that does not fit,
// "^ in force" on a row of its own below them.
constexpr std::string_view kInForce = "in force";
constexpr std::string_view kMaxAgeMark = "Max_Age";
constexpr std::string_view kMarkGap = "  ";
constexpr std::string_view kMarkLeft = "<- ";
constexpr std::string_view kMarkUp = "^ ";
// Between the figures of a row.
constexpr std::string_view kFigureGap = "  ";
// "/D" and the three digits of the largest Max_Age.
constexpr std::size_t kMaxAgeWidth = 5;
// "690-719", the widest range of days a row of the chart has.
constexpr std::size_t kBarLabelWidth = 7;
constexpr std::size_t kLeastBar = 8;
// The counts by reason and the Max_Age table are each laid out for a screen
// of 40 columns; on a wider one the table stands beside the counts, from
// column 41, or this far beyond their longest line.
constexpr std::size_t kHalfScreen = 40;
constexpr std::size_t kGap = 1;
// The line of --max-drop: the drop guard's line after the first, the limit
// after the second.
constexpr std::string_view kWouldStop = "A run would stop: ";
constexpr std::string_view kWouldGoOn = "A run would go on: within --max-drop=";

// The enum value is the index into the counts, so the enumerators must stay within that array.
std::uint64_t Count(const PreviewFigures& f, Reason r) { return f.reasons[static_cast<std::size_t>(r)]; }

std::string Right(std::string_view text, std::size_t width) {
  std::string s;
  if (text.size() < width) s.assign(width - text.size(), ' ');
  s.append(text);
  return s;
}

std::string Left(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// part / whole in percent with one decimal, rounded half up, and the percent
// sign; "0.0 %" for none, and "<0.1 %" for some that round to none.
std::string Share(std::uint64_t part, std::uint64_t whole) {
  const std::uint64_t tenths = whole == 0 ? 0 : (part * 2000 + whole) / (2 * whole);
  if (part > 0 && tenths == 0) return "<0.1 %";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " %";
}

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

// The text broken at its spaces into rows of at most `room` characters, each
// with the text's indent where that leaves room.
void AddWrapped(std::vector<std::string>& lines, std::string_view text, std::size_t room) {
  for (std::string& row : WrapAtSpaces(text, room)) lines.push_back(std::move(row));
}

// A row of a table: its head (indent and label, padded to the label's
// column), its figures after it and, on one row of the table, a mark after
// those. Where the row does not fit `room`, the label stands on a row of its
// own, broken at its spaces where it must be, and the figures on the row
// below it, indented twice as far while that fits, or each on a row of its
// own where they do not fit together; a mark that does not fit after them
// stands on a row of its own below them, pointing up at them.
void AddTableRow(std::vector<std::string>& lines, std::string_view head, const std::vector<std::string>& figures,
                 std::string_view mark, std::size_t room) {
  std::string joined;
  for (const std::string& figure : figures) joined += (joined.empty() ? "" : std::string(kFigureGap)) + figure;
  std::vector<std::string> rows;
  if (head.size() + 1 + joined.size() <= room) {
    rows.push_back(std::string(head) + " " + joined);
  } else {
    AddWrapped(rows, head.substr(0, head.find_last_not_of(' ') + 1), room);
    if (joined.size() <= room) {
      rows.push_back(std::string(std::min(2 * kIndent.size(), room - joined.size()), ' ') + joined);
    } else {
      for (const std::string& figure : figures) rows.push_back(figure.substr(figure.find_first_not_of(' ')));
    }
  }
  if (!mark.empty()) {
    const std::string beside = rows.back() + std::string(kMarkGap) + std::string(kMarkLeft) + std::string(mark);
    if (beside.size() <= room) {
      rows.back() = beside;
    } else {
      const std::string above = std::string(kMarkUp) + std::string(mark);
      rows.push_back(std::string(std::min(2 * kIndent.size(), room - std::min(room, above.size())), ' ') + above);
    }
  }
  lines.insert(lines.end(), rows.begin(), rows.end());
}

std::size_t Longest(const std::vector<std::string>& lines) {
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  return longest;
}

// `right` beside `left` where both fit in `room` characters, otherwise below
// it after an empty line.
void AddSideBySide(std::vector<std::string>& lines, const std::vector<std::string>& left,
                   const std::vector<std::string>& right, std::size_t room) {
  const std::size_t at = std::max(kHalfScreen, Longest(left) + kGap);
  if (at + Longest(right) > room) {
    lines.insert(lines.end(), left.begin(), left.end());
    lines.emplace_back();
    lines.insert(lines.end(), right.begin(), right.end());
    return;
  }
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    std::string line = i < left.size() ? left[i] : std::string();
    if (i < right.size() && !right[i].empty()) line = Left(line, at) + right[i];
    lines.push_back(std::move(line));
  }
}

void AddCountRow(std::vector<std::string>& lines, std::string_view label, std::uint64_t count, std::uint64_t processed,
                 std::size_t count_width, std::size_t room) {
  AddTableRow(lines, std::string(kIndent) + Left(label, kLabelWidth),
              {Right(std::to_string(count), count_width), Right(Share(count, processed), kShareWidth)}, {}, room);
}

struct ChartRow {
  std::string label;
  std::uint64_t records = 0;
  bool holds_max_age = false;
};

// The bars as rows of the chart: a run of two or more empty bars, none of
// them the one that holds Max_Age, shares one row.
std::vector<ChartRow> ChartRows(const PreviewFigures& f) {
  const auto merges = [&f](std::size_t i) {
    return i < f.chart.size() && f.chart[i].records == 0 && f.chart[i].to_days && i != f.max_age_bar;
  };
  std::vector<ChartRow> rows;
  for (std::size_t i = 0; i < f.chart.size(); ++i) {
    const AgeBar& bar = f.chart[i];
    ChartRow row{"older", bar.records, i == f.max_age_bar};
    if (bar.to_days) {
      std::size_t last = i;
      if (merges(i)) {
        while (merges(last + 1)) ++last;
      }
      row.label = std::to_string(bar.from_days) + "-" + std::to_string(*f.chart[last].to_days);
      i = last;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const ReasonName& NameOf(Reason reason) {
  return *std::find_if(kReasonNames.begin(), kReasonNames.end(),
                       [reason](const ReasonName& r) { return r.reason == reason; });
}

}  // namespace

std::string_view ReasonLabel(Reason reason) { return NameOf(reason).label; }
std::string_view ReasonKey(Reason reason) { return NameOf(reason).key; }

std::string ReasonsJson(const std::array<std::uint64_t, kReasonCount>& counts) {
  std::string json = "{";
  for (const ReasonName& r : kReasonNames) {
    if (json.size() > 1) json += ',';
    json += '"';
    json += r.key;
    json += "\":";
    json += std::to_string(counts[static_cast<std::size_t>(r.reason)]);
  }
  json += '}';
  return json;
}

std::vector<std::string> PreviewText(const PreviewFigures& f, const RunSettings& settings, const LocalTime& today,
                                     int columns, bool blocks, std::optional<int> max_drop) {
  // A line never reaches the last column: a console that wraps there would
  // leave an empty row below it.
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
  const std::size_t count_width = std::max(kLeastCountWidth, std::to_string(f.processed).size());
  std::vector<std::string> lines;
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%s-%04d", today.day,
                kMonthNames[static_cast<std::size_t>((today.month + 11) % 12)].data(), today.year);
  AddWrapped(lines, std::string("TALSIFT preview of OPER.ASC on ") + date + ": nothing is written", room);
  AddWrapped(lines,
             "Max_Age " + std::to_string(f.max_age) + " days, Name_Check " + OnOff(settings.name_check) +
                 ", QTH_Check " + OnOff(settings.qth_check) + ", Exclude_Mode " + OnOff(settings.exclude_mode),
             room);
  lines.emplace_back();

  std::vector<std::string> counts;
  AddWrapped(counts, "Records by the check that drops them:", room);
  for (const ReasonName& r : kReasonNames)
    AddCountRow(counts, r.label, Count(f, r.reason), f.processed, count_width, room);
  if (f.kept_by_list) AddCountRow(counts, kKeptByListLabel, *f.kept_by_list, f.processed, count_width, room);
  AddCountRow(counts, kProcessedLabel, f.processed, f.processed, count_width, room);

  std::vector<std::string> table;
  AddTableRow(table, Left("Max_Age", kIndent.size() + kMaxAgeWidth),
              {Right("kept", count_width), std::string(kDroppedHeading)}, {}, room);
  for (const MaxAgeRow& row : f.max_ages) {
    AddTableRow(table, std::string(kIndent) + Left("/D" + std::to_string(row.max_age), kMaxAgeWidth),
                {Right(std::to_string(row.saved), count_width),
                 Right(Share(f.processed - row.saved, f.processed), kDroppedHeading.size())},
                row.max_age == f.max_age ? kInForce : std::string_view(), room);
  }
  // What the run would replace, beside what it would write.
  table.emplace_back();
  AddWrapped(table,
             std::string(kIndent) + "OPER.NEW now: " +
                 (f.standing_records
                      ? std::to_string(*f.standing_records) + (*f.standing_records == 1 ? " record" : " records")
                      : std::string(f.standing_unreadable ? "unreadable" : "none")),
             room);
  AddSideBySide(lines, counts, table, room);
  lines.emplace_back();
  if (max_drop) {
    const std::optional<std::string> stop =
        DropGuardStop(f.processed, Count(f, Reason::kKept), f.standing_records, *max_drop);
    AddWrapped(lines, stop ? std::string(kWouldStop) + *stop : std::string(kWouldGoOn) + std::to_string(*max_drop),
               room);
    lines.emplace_back();
  }

  const std::string max_age_mark = std::string(kMarkGap) + std::string(kMarkLeft) + std::string(kMaxAgeMark);
  const std::size_t fixed = kIndent.size() + kBarLabelWidth + 1 + 1 + count_width + max_age_mark.size();
  if (room < fixed + kLeastBar) {
    AddWrapped(
        lines,
        "(age chart left out: the screen is narrower than " + std::to_string(fixed + kLeastBar + 1) + " columns)",
        room);
    return lines;
  }
  AddWrapped(lines, "Last connects by age, " + std::to_string(kDaysPerBar) + " days to a bar:", room);
  const std::size_t width = room - fixed;
  std::uint64_t largest = 0;
  for (const AgeBar& bar : f.chart) largest = std::max(largest, bar.records);
  for (const ChartRow& row : ChartRows(f)) {
    // Rounded up, so that a bar of a single record still shows.
    const std::size_t length =
        largest == 0 ? 0 : static_cast<std::size_t>((row.records * width + largest - 1) / largest);
    std::string line = std::string(kIndent) + Right(row.label, kBarLabelWidth) + " " +
                       std::string(length, blocks ? kBlock : '#') + std::string(width - length, ' ') + " " +
                       Right(std::to_string(row.records), count_width);
    if (row.holds_max_age) line += max_age_mark;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string PreviewJson(const PreviewFigures& f, const RunSettings& settings, const LocalTime& today,
                        std::optional<int> max_drop) {
  std::string json;
  // "name":value, with a comma before it unless it opens its object.
  const auto field = [&json](std::string_view name, std::string_view value) {
    if (json.back() != '{') json += ',';
    json += '"';
    json += name;
    json += "\":";
    json += value;
  };
  const auto number = [](auto n) { return std::to_string(n); };
  const auto flag = [](bool on) { return std::string_view(on ? "true" : "false"); };
  char date[32];
  std::snprintf(date, sizeof date, "\"%04d-%02d-%02d\"", today.year, today.month, today.day);
  json += '{';
  field("today", date);
  field("max_age", number(f.max_age));
  field("name_check", flag(settings.name_check));
  field("qth_check", flag(settings.qth_check));
  field("exclude_mode", flag(settings.exclude_mode));
  field("processed", number(f.processed));
  field("saved", number(Count(f, Reason::kKept)));
  if (f.kept_by_list) field("kept_by_list", number(*f.kept_by_list));
  field("oper_new_records", f.standing_records ? number(*f.standing_records) : std::string("null"));
  if (max_drop) {
    field("would_stop",
          flag(DropGuardStop(f.processed, Count(f, Reason::kKept), f.standing_records, *max_drop).has_value()));
  }
  field("reasons", ReasonsJson(f.reasons));
  field("max_age_table", "[");
  for (const MaxAgeRow& row : f.max_ages) {
    if (json.back() == '}') json += ',';
    json += '{';
    field("max_age", number(row.max_age));
    field("saved", number(row.saved));
    json += '}';
  }
  json += ']';
  field("age_chart", "{");
  field("days_per_bar", number(kDaysPerBar));
  field("bars", "[");
  for (const AgeBar& bar : f.chart) {
    if (json.back() == '}') json += ',';
    json += '{';
    field("from_days", number(bar.from_days));
    field("to_days", bar.to_days ? number(*bar.to_days) : std::string("null"));
    field("records", number(bar.records));
    json += '}';
  }
  json += ']';
  field("max_age_bar", number(f.max_age_bar));
  json += "}}";
  return json;
}

std::optional<std::string> DropGuardStop(std::uint64_t processed, std::uint64_t saved,
                                         std::optional<std::uint64_t> standing, int max_drop) {
  if (std::optional<std::string> too_many = MaxDropExceeded(processed, saved, max_drop)) return too_many;
  if (standing) return MaxDropShrinks(*standing, saved, max_drop);
  return std::nullopt;
}

std::optional<std::string> MaxDropShrinks(std::uint64_t standing, std::uint64_t saved, int max_drop) {
  const auto kept_share = static_cast<std::uint64_t>(100 - max_drop);
  // Exact, in whole numbers: saved / standing < (100 - max_drop) / 100.
  if (saved * 100 >= kept_share * standing) return std::nullopt;
  const auto records = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
  return "the new OPER.NEW would hold " + records(saved) + ", fewer than " + std::to_string(kept_share) + " % of the " +
         records(standing) + " it holds now (--max-drop=" + std::to_string(max_drop) + "); OPER.NEW left as it was";
}

std::optional<std::string> MaxDropExceeded(std::uint64_t processed, std::uint64_t saved, int max_drop) {
  // Unsigned, so saved must not exceed processed; max_drop must not be negative either, as it is
  // cast below.
  const std::uint64_t dropped = processed - saved;
  const auto limit = static_cast<std::uint64_t>(max_drop);
  // Exact, in whole numbers: dropped / processed > max_drop / 100.
  if (dropped * 100 <= limit * processed) return std::nullopt;
  // Not reached with zero processed, since 0 <= 0 returns above. With 1000 processed, 899 saved
  // and a limit of 10, 10100 exceeds 10000 and the share reads 11; 900 saved would pass.
  const std::uint64_t percent = (dropped * 100 + processed - 1) / processed;
  return std::to_string(percent) +
         " % of the records would be dropped, more than --max-drop=" + std::to_string(max_drop) +
         "; OPER.NEW left as it was";
}

}  // namespace talsift
