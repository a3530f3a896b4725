// The lines of --changes.
#include "app/changes_listing.h"

#include <cerrno>
#include <initializer_list>

#include "app/json_text.h"
#include "app/line_wrap.h"
#include "app/preview.h"
#include "app/why_listing.h"
#include "rules/callsign.h"
#include "support/controls.h"

namespace talsift {

namespace {

// Renders the differences between an old station file and the new stations, one line for each
// station, as text or as JSON objects, and ends with the counts. OpenOldFile settles what the
// comparison runs against, and its result goes to Heading. The other methods add lines to block_,
// a shared buffer that reaches the console only through Flush. EndOfBlock and Summary flush it by
// themselves unless the listing is held, in which case the caller has to do it. Heading comes
// before Summary, because it stores the old file's name that the closing text uses.
constexpr char kStandingName[] = "OPER.NEW";
// A gone station of which the export holds no record: the text, and the
// reason's name in the JSON objects.
constexpr std::string_view kNotInExport = "not in OPER.ASC";
constexpr std::string_view kNotInExportKey = "not_in_export";
// "changed" and a space; a callsign column and a space.
constexpr std::size_t kKindWidth = 9;
constexpr std::size_t kCallWidth = 13;
// The text's lines stop short of the 80th column where they can.
constexpr std::size_t kRoom = kPreviewColumns - 1;
// The reasons a station can go for, in the order of the chain.
constexpr Reason kGoneReasons[] = {Reason::kTooOld, Reason::kUnreadableDate, Reason::kShortName, Reason::kName,
                                   Reason::kQth,    Reason::kCallsign,       Reason::kLocked,    Reason::kDuplicate};

// The switch names each kind and has no default, so a compiler can point out a kind added later;
// kGone leaves it for the return below.
std::string_view KindWord(StationChange::Kind kind) {
  switch (kind) {
    case StationChange::Kind::kNew:
      return "new";
    case StationChange::Kind::kChanged:
      return "changed";
    case StationChange::Kind::kGone:
      break;
  }
  return "gone";
}

std::string& Add(std::string& text, std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// A text of a record, for a terminal: a control character would move or
// recolour what follows.
void AppendShown(std::string& out, std::string_view text) {
  AppendControlsShownAsQuestionMarks(out, text, TextBytes::kCodePage437);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  AppendShown(out, text);
  out += '"';
}

// Here end is a length of the whole text, not a number of spaces to add; a text already that long
// stays as it is.
void PadTo(std::string& text, std::size_t end) {
  if (text.size() < end) text.append(end - text.size(), ' ');
}

// The name or the QTH before and after, at the end of the line.
void AddChange(std::string& line, std::string_view label, std::string_view before, std::string_view after) {
  if (before == after) return;
  // The padded callsign column ends in a space, so the first change follows it directly. After a
  // change the line ends in a quotation mark, and the next one gets a comma: name "JON" -> "JOHN",
  // QTH "ROMA" -> "MILANO".
  if (line.back() != ' ') line += ", ";
  line += label;
  line += ' ';
  AppendQuoted(line, before);
  line += " -> ";
  AppendQuoted(line, after);
}

std::string Plural(std::uint64_t n, std::string_view word) { return std::to_string(n) + " " + std::string(word); }

}  // namespace

// Three outcomes are told apart by the fields: file set means compare, refusal set means the run
// has nothing to list and says why, and neither set means there is no old file, so all stations
// count as new.
OldFile OpenOldFile(const LongOptions& options, const WordCharset& words) {
  OldFile old;
  const std::string name = options.changes_file.value_or(kStandingName);
  // The name as given, in the system's code page 437 for the heading, and
  // in the words' own characters for standard error; its controls as '?'.
  const std::optional<std::string> in_cp437 = words.ToCp437(name);
  // A name that code page 437 cannot hold falls back to the form used on standard error.
  old.name = in_cp437 ? ControlsShownAsQuestionMarks(*in_cp437, TextBytes::kCodePage437) : words.Shown(name);
  InputProblem problem;
  old.file = InputFile::Open(name.c_str(), problem);
  if (old.file) return old;
  // Only the standing name may be absent. A file the user asked for by name has to exist, so its
  // absence goes on to the refusal.
  if (problem.error == ENOENT && !options.changes_file) return old;
  old.refusal = words.Shown(name) + ": " + problem.cause + "; no changes to list";
  return old;
}

ChangesListing::ChangesListing(Console& console, bool json, std::int32_t max_age, bool held)
    : console_(console), json_(json), max_age_(max_age), held_(held) {}

// Only gathers; nothing is written before Flush.
void ChangesListing::Line(const std::string& line) {
  block_ += line;
  block_ += '\n';
}

void ChangesListing::Heading(const OldFile& old) {
  // JSON output holds nothing but objects, so it gets no heading. The old name is then not stored
  // either, which does no harm, as only the text summary reads it.
  if (json_) return;
  for (std::string& row : WrapAtSpaces(old.file ? "Changes against " + old.name + ", station by station:"
                                                : std::string("No OPER.NEW stands: every station is new."),
                                       kRoom)) {
    Line(row);
  }
  old_name_ = old.name;
}

// Listed puts this text into its line unchanged, so the detail has to come from a listing with the
// same json setting: bare fields for JSON, a phrase for text.
std::string ChangesListing::GoneDetail(const WhyRecord& record) const {
  return json_ ? WhyJsonFields(record, max_age_) : WhyDetails(record.reason, record, max_age_);
}

void ChangesListing::Listed(const StationChange& c) {
  if (json_) {
    std::string json = "{";
    AddJsonField(json, "change", JsonString(KindWord(c.kind)));
    AddJsonField(json, "call", JsonString(c.call));
    AddJsonField(json, "key", JsonString(FormCallsignKey(c.call)));
    switch (c.kind) {
      case StationChange::Kind::kNew:
        AddJsonField(json, "name", JsonString(c.name));
        AddJsonField(json, "qth", JsonString(c.qth));
        AddJsonField(json, "date", JsonString(c.date));
        break;
      case StationChange::Kind::kChanged:
        // Only what differs is written, so a reader of the JSON sees from the presence of
        // name_before or qth_before which field changed.
        if (c.name_before != c.name) {
          AddJsonField(json, "name_before", JsonString(c.name_before));
          AddJsonField(json, "name_after", JsonString(c.name));
        }
        if (c.qth_before != c.qth) {
          AddJsonField(json, "qth_before", JsonString(c.qth_before));
          AddJsonField(json, "qth_after", JsonString(c.qth));
        }
        break;
      case StationChange::Kind::kGone:
        if (c.reason) {
          // The detail already consists of finished fields without braces, so it is joined by a
          // comma instead of going through AddJsonField.
          json += ',';
          json += c.detail;
        } else {
          AddJsonField(json, "reason", JsonString(kNotInExportKey));
        }
        break;
    }
    json += '}';
    return Line(json);
  }
  // Straight into the block: a listing of a million stations makes no
  // text of its own for each.
  std::string& line = block_;
  // As line is the whole block, columns are counted from where this station starts. With 200
  // characters gathered before, the kind is padded to 209 and the callsign to 222.
  const std::size_t start = line.size();
  line += KindWord(c.kind);
  PadTo(line, start + kKindWidth);
  const std::size_t call_start = line.size();
  AppendShown(line, c.call);
  PadTo(line, call_start + kCallWidth);
  switch (c.kind) {
    case StationChange::Kind::kNew:
      line += "name ";
      AppendQuoted(line, c.name);
      line += ", QTH ";
      AppendQuoted(line, c.qth);
      line += ", last connect ";
      AppendQuoted(line, c.date);
      break;
    case StationChange::Kind::kChanged:
      AddChange(line, "name", c.name_before, c.name);
      AddChange(line, "QTH", c.qth_before, c.qth);
      break;
    case StationChange::Kind::kGone:
      line += c.reason ? std::string_view(c.detail) : std::string_view(kNotInExport);
      break;
  }
  line += '\n';
}

void ChangesListing::EndOfBlock() {
  // A held listing keeps growing in memory until Flush is called from outside.
  if (!held_) Flush();
}

void ChangesListing::Summary(const ChangeCounts& n) {
  if (json_) {
    std::string by_reason = "{";
    // The JSON names every reason, zero counts included, so its set of fields is the same in each
    // run; the text below leaves the zeros out.
    for (const Reason r : kGoneReasons) {
      // The counts are indexed by the number of the Reason itself, not by its place in
      // kGoneReasons, so reordering that list changes only the order of output.
      AddJsonField(by_reason, ReasonKey(r), std::to_string(n.gone_by_reason[static_cast<std::size_t>(r)]));
    }
    AddJsonField(by_reason, kNotInExportKey, std::to_string(n.not_in_export));
    by_reason += '}';
    std::string summary = "{";
    AddJsonField(summary, "new", std::to_string(n.new_stations));
    AddJsonField(summary, "gone", std::to_string(n.gone));
    AddJsonField(summary, "changed", std::to_string(n.changed));
    AddJsonField(summary, "unchanged", std::to_string(n.unchanged));
    AddJsonField(summary, "gone_by_reason", by_reason);
    // The summary object is still open here: the first closing brace ends it, the second ends the
    // object around it.
    Line("{\"summary\":" + summary + "}}");
  } else {
    std::vector<std::string> lines;
    lines.push_back("Stations: " + Plural(n.new_stations, "new") + ", " + Plural(n.gone, "gone") + ", " +
                    Plural(n.changed, "changed") + ", " + Plural(n.unchanged, "unchanged"));
    if (n.gone > 0) {
      std::string gone = "Gone by reason:";
      for (const Reason r : kGoneReasons) {
        const std::uint64_t count = n.gone_by_reason[static_cast<std::size_t>(r)];
        // A colon at the end means that no reason has been added yet, so a space follows; later
        // reasons get a comma.
        if (count > 0) Add(gone, {gone.back() == ':' ? " " : ", ", Plural(count, ReasonLabel(r))});
      }
      if (n.not_in_export > 0) Add(gone, {gone.back() == ':' ? " " : ", ", Plural(n.not_in_export, kNotInExport)});
      lines.push_back(std::move(gone));
    }
    // These later records are left out of the four counts above, so the text accounts for them on
    // a line of their own.
    if (n.repeats_in_old > 0) {
      lines.push_back("Not compared: " + std::to_string(n.repeats_in_old) +
                      (n.repeats_in_old == 1 ? " later record" : " later records") + " of a station " + old_name_ +
                      " holds before (the first record of a station counts)");
    }
    for (const std::string& text : lines) {
      for (std::string& row : WrapAtSpaces(text, kRoom)) Line(row);
    }
  }
  if (!held_) Flush();
}

// JSON lines go out as UTF-8 and text lines by the console's own path. Clearing the block
// afterwards keeps a second call from writing the same lines again.
void ChangesListing::Flush() {
  if (block_.empty()) return;
  if (json_) {
    console_.WriteUtf8Lines(block_);
  } else {
    console_.WriteConsoleLines(block_);
  }
  block_.clear();
}

}  // namespace talsift
