// The preview's text and JSON forms.
#include "app/preview.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace talsift {

namespace {

struct ReasonName {
  Reason reason;
  std::string_view label;  // in the text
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

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr char kBlock = '\xDB';
constexpr std::size_t kLabelWidth = 22;
constexpr std::size_t kCountWidth = 10;
constexpr std::size_t kBarLabelWidth = 12;
// "  <- Max_Age 365", the longest mark a bar gets.
constexpr std::size_t kMarkWidth = 16;
constexpr std::size_t kLeastBar = 10;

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

// part / whole in percent with one decimal, rounded half up; 0.0 for none.
std::string Share(std::uint64_t part, std::uint64_t whole) {
  const std::uint64_t tenths = whole == 0 ? 0 : (part * 2000 + whole) / (2 * whole);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

std::string Row(std::string_view label, std::uint64_t count, std::string_view share) {
  return "    " + Left(label, kLabelWidth) + Right(std::to_string(count), kCountWidth) + Right(share, 8) + " %";
}

std::string BarLabel(const AgeBar& bar) {
  if (!bar.to_days) return Left("older", kBarLabelWidth);
  return Right(std::to_string(bar.from_days) + "-" + std::to_string(*bar.to_days), kBarLabelWidth - 5) + " days";
}

}  // namespace

std::vector<std::string> PreviewText(const PreviewFigures& f, const RunSettings& settings, const LocalTime& today,
                                     int columns, bool blocks) {
  std::vector<std::string> lines;
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%s-%04d", today.day, kMonths[(today.month + 11) % 12].data(), today.year);
  lines.push_back(std::string("TALSIFT preview of OPER.ASC on ") + date + ": nothing is written");
  lines.push_back("Max_Age " + std::to_string(f.max_age) + " days, Name_Check " + OnOff(settings.name_check) +
                  ", QTH_Check " + OnOff(settings.qth_check) + ", Exclude_Mode " + OnOff(settings.exclude_mode));
  lines.emplace_back();

  lines.push_back("Records by the check that drops them, in the order of the checks:");
  for (const ReasonName& r : kReasonNames)
    lines.push_back(Row(r.label, Count(f, r.reason), Share(Count(f, r.reason), f.processed)));
  lines.push_back(Row("Processed Records", f.processed, Share(f.processed, f.processed)));
  lines.push_back("    " + Left("OPER.NEW now holds", kLabelWidth) +
                  Right(f.standing_records ? std::to_string(*f.standing_records) : "none", kCountWidth));
  lines.emplace_back();

  lines.push_back("Saved Records for each Max_Age, as a run with that /D keeps them:");
  for (const MaxAgeRow& row : f.max_ages) {
    std::string line = Row("/D" + std::to_string(row.max_age), row.saved, Share(f.processed - row.saved, f.processed));
    line += " dropped";
    if (row.max_age == f.max_age) line += "  <- in force";
    lines.push_back(line);
  }
  lines.emplace_back();

  lines.push_back("Last connects by their age, 30 days to a bar:");
  const std::size_t fixed = 4 + kBarLabelWidth + 2 + kCountWidth + kMarkWidth + 1;
  const std::size_t width = columns > 0 && static_cast<std::size_t>(columns) > fixed + kLeastBar
                                ? static_cast<std::size_t>(columns) - fixed
                                : kLeastBar;
  std::uint64_t largest = 0;
  for (const AgeBar& bar : f.chart) largest = std::max(largest, bar.records);
  for (std::size_t i = 0; i < f.chart.size(); ++i) {
    const AgeBar& bar = f.chart[i];
    // Rounded up, so that a bar of a single record still shows.
    const std::size_t length =
        largest == 0 ? 0 : static_cast<std::size_t>((bar.records * width + largest - 1) / largest);
    std::string line = "    " + BarLabel(bar) + "  " + std::string(length, blocks ? kBlock : '#') +
                       std::string(width - length, ' ') + Right(std::to_string(bar.records), kCountWidth);
    if (i == f.max_age_bar) line += "  <- Max_Age " + std::to_string(f.max_age);
    lines.push_back(line);
  }
  return lines;
}

std::string PreviewJson(const PreviewFigures& f, const RunSettings& settings, const LocalTime& today) {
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
  field("oper_new_records", f.standing_records ? number(*f.standing_records) : std::string("null"));
  field("reasons", "{");
  for (const ReasonName& r : kReasonNames) field(r.key, number(Count(f, r.reason)));
  json += '}';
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

std::optional<std::string> MaxDropShrinks(std::uint64_t standing, std::uint64_t saved, int max_drop) {
  const auto kept_share = static_cast<std::uint64_t>(100 - max_drop);
  // Exact, in whole numbers: saved / standing < (100 - max_drop) / 100.
  if (saved * 100 >= kept_share * standing) return std::nullopt;
  const auto records = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
  return "the new OPER.NEW would hold " + records(saved) + ", fewer than " + std::to_string(kept_share) + " % of the " +
         records(standing) + " it holds now (--max-drop=" + std::to_string(max_drop) + "); OPER.NEW left as it was";
}

std::optional<std::string> MaxDropExceeded(std::uint64_t processed, std::uint64_t saved, int max_drop) {
  const std::uint64_t dropped = processed - saved;
  const auto limit = static_cast<std::uint64_t>(max_drop);
  // Exact, in whole numbers: dropped / processed > max_drop / 100.
  if (dropped * 100 <= limit * processed) return std::nullopt;
  const std::uint64_t percent = (dropped * 100 + processed - 1) / processed;
  return std::to_string(percent) +
         " % of the records would be dropped, more than --max-drop=" + std::to_string(max_drop) +
         "; OPER.NEW left as it was";
}

}  // namespace talsift
