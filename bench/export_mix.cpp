// The record mix: stations, names, QTHs and dates as a host export has them.
#include "export_mix.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace talsift::bench {

namespace {

// ---------------------------------------------------------------- random

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // One call steps state_ by a constant and scrambles a copy of the sum, so state_ itself stays a
  // plain counter that wraps at 2^64 and any seed, 0 included, will do. The whole generator is
  // this one integer: whoever holds it can resume the sequence.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < n, by the multiply-high reduction (no modulo bias worth
  // speaking of for the small n used here).
  std::uint32_t Below(std::uint32_t n) {
    // Takes the upper half of one draw as a fraction of 2^32 and scales it by n: an upper half of
    // 0x80000000 with n = 10 gives 5. It costs exactly one Next(), so adding or removing a call
    // shifts every later choice made from the same Random.
    return static_cast<std::uint32_t>(((Next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }
  // True with the probability per_mille / 1000.
  bool PerMille(std::uint32_t per_mille) { return Below(1000) < per_mille; }

 private:
  std::uint64_t state_;
};

// A value of its own for every (seed, station, purpose), so that a station
// keeps its callsign, name and QTH wherever it turns up in the file.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
  // a and b are multiplied by different odd constants before they meet the seed, so that swapping
  // them, as in (1, 2) and (2, 1), does not lead to the same start. The result depends on the
  // three arguments alone, not on what was drawn before.
  Random r(seed ^ (a * 0xD6E8FEB86659FD93ull) ^ (b * 0xA0761D6478BD642Full));
  return r.Next();
}

// One draw, an equal share for every slot, so an entry listed twice comes up twice as often. The
// table may be a temporary, as in many calls below: the view is returned by value and points to a
// string literal, which outlives the array. Growing or reordering a table changes the generated
// bytes.
template <std::size_t N>
std::string_view Pick(Random& r, const std::array<std::string_view, N>& table) {
  return table[r.Below(static_cast<std::uint32_t>(N))];
}

// ---------------------------------------------------------------- calendar

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t CivilDays(int y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the year, where it disturbs no month start. 2026-12-22: era 5, yoe 26, doy 296, doe
  // 9792, and 5 * 146097 + 9792 - 719468 = 20809.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is lowered by 399 first to round down; yoe
  // then stays within 0 to 399 on both sides of year 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here. For January and February 9 is added, for the others 3 is taken off; the
  // -3 turns unsigned in the sum and wraps back to the right value. (153 * month + 2) / 5 gives
  // the days before that month, 275 for December.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 Gregorian years, 719468 the distance from 1 March of year
  // 0 to 1970-01-01.
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Date {
  int year;
  unsigned month, day;
};

// The steps of CivilDays backwards; the two must keep the same offset and the same March start.
// 20809 becomes 740277, era 5, doe 9792, yoe 26, doy 296, mp 9, and so 22 December 2026.
Date CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out of doe before the division by 365; without that, the last days of
  // a long run of years would be counted into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int y = static_cast<int>(yoe) + static_cast<int>(era) * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so the calendar year is one higher
  // for them.
  return {y + (m <= 2), m, d};
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Three bytes an entry is a rule: MakeDate copies exactly three, and indexes both month tables
// with month - 1.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthsCapital = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// ---------------------------------------------------------------- texts

// Code page 437: a 0x84, o 0x94, u 0x81, A 0x8E, O 0x99, U 0x9A, sharp s 0xE1;
// e acute 0x82 and c cedilla 0x87 are letters the name check does not keep.
constexpr std::array<std::string_view, 48> kFirstNames = {
    "Hans",     "Peter",   "Klaus",   "Wolfgang",  "J\x81rgen", "G\x81nter", "J\x94rg", "Dieter",
    "Uwe",      "Bernd",   "Karl",    "Fritz",     "Heinz",     "Horst",     "Werner",  "Manfred",
    "Ursula",   "Monika",  "Petra",   "B\x84rbel", "\x84nne",   "Renate",    "Sabine",  "Gerd",
    "Otto",     "Walter",  "Andreas", "Thomas",    "Michael",   "Stefan",    "Ren\x82", "Fran\x87ois",
    "Jean-Luc", "Piet",    "Jan",     "Mario",     "Jordi",     "John",      "Bob",     "Tadeusz",
    "Ji\x81",   "Hiroshi", "Lars",    "S\x94ren",  "Bj\x94rn",  "Ole",       "Eva",     "Luc"};

// Some literals are split because a hex escape swallows every hex digit that follows it: "\x94der"
// in one piece would read the d and the e as part of the number. The same goes for the cities
// below; keep the split when a letter from a to f comes after an escape.
constexpr std::array<std::string_view, 24> kSurnames = {"M\x81ller",
                                                        "Schmidt",
                                                        "Schr\x94"
                                                        "der",
                                                        "Wei\xE1",
                                                        "Gro\xE1",
                                                        "Meier",
                                                        "Becker",
                                                        "K\x94hler",
                                                        "Fischer",
                                                        "Wagner",
                                                        "Hoffmann",
                                                        "Sch\x84"
                                                        "fer",
                                                        "Koch",
                                                        "Bauer",
                                                        "Richter",
                                                        "Klein",
                                                        "Wolf",
                                                        "Neumann",
                                                        "Schwarz",
                                                        "Zimmermann",
                                                        "Kr\x81ger",
                                                        "Hartmann",
                                                        "Lange",
                                                        "Werner"};

// Several forms of some cities, as different operators type them.
constexpr std::array<std::string_view, 48> kCities = {"Berlin",
                                                      "Hamburg",
                                                      "M\x81nchen",
                                                      "Muenchen",
                                                      "K\x94ln",
                                                      "Koeln",
                                                      "Essen",
                                                      "Dortmund",
                                                      "Bochum",
                                                      "D\x81"
                                                      "sseldorf",
                                                      "Frankfurt/Main",
                                                      "Stuttgart",
                                                      "N\x81rnberg",
                                                      "Hannover",
                                                      "Bremen",
                                                      "Kiel",
                                                      "L\x81"
                                                      "beck",
                                                      "G\x94ttingen",
                                                      "Bonn",
                                                      "Aachen",
                                                      "Bad Homburg v.d.H.",
                                                      "Gie\xE1"
                                                      "en",
                                                      "Wien",
                                                      "Graz",
                                                      "Linz",
                                                      "Z\x81rich",
                                                      "Bern",
                                                      "Basel",
                                                      "Amsterdam",
                                                      "Rotterdam",
                                                      "Bruxelles",
                                                      "Antwerpen",
                                                      "London",
                                                      "Manchester",
                                                      "Paris",
                                                      "Lyon",
                                                      "Milano",
                                                      "Roma",
                                                      "Barcelona",
                                                      "Madrid",
                                                      "Praha",
                                                      "Brno",
                                                      "Krakow",
                                                      "Warszawa",
                                                      "Boston MA",
                                                      "Toronto",
                                                      "Tokyo",
                                                      "Buxtehude"};

constexpr std::array<std::string_view, 8> kDirections = {"north of", "south of",  "east of", "west of",
                                                         "n of",     "n\x94rdl.", "S of",    "near"};

constexpr std::array<std::string_view, 8> kRegions = {"Ruhrgebiet", "NRW",    "Bayern",    "Germany",
                                                      "Austria",    "(JN48)", "Sauerland", "Eifel"};

// Each of these is the whole name field. The empty entry leaves the column blank.
constexpr std::array<std::string_view, 16> kJunkNames = {
    "xxx", "help", "?", "",       "Name?", "aaa",   "Set",    "A B C D E F",
    "Bye", "-",    "X", "(Gast)", "123",   "OTTTO", "Helpme", "Max   und   Moritz"};

// Whole QTH fields too, taken in place of the station's city; the empty entry leaves the column
// blank.
constexpr std::array<std::string_view, 16> kJunkQths = {
    "xxx", "?",      "help", "sh/u", "LINK FAILURE", "Square JO31", "/QTH Bonn", "bye",
    "AB",  "JO31AB", "QRV",  "",     "show/users",   "...",         "Yes",       "A B"};

// The QTH check tests sixteen positions of the cleaned QTH at a time for the
// start of a junk text or of a run: junk that begins in the last lanes of
// one block, or the first of the next, is put behind a place name of just
// the length that puts it there (the name itself holds no junk and no
// noise word, and comes through the cleaning as it stands).
constexpr std::string_view kLaneFiller = "WALDKIRCHENOBERPFALZUMGEBUNGWESTRAND";
// Offsets on both sides of 16 and of 32, the block borders. With 15 and "BYE", the B is the last
// lane of the first block and YE opens the second.
constexpr std::array<std::size_t, 10> kLaneStarts = {13, 14, 15, 16, 17, 29, 30, 31, 32, 33};
// substr() clamps silently, so a filler shorter than the largest start would move the junk forward
// without any error.
static_assert(kLaneFiller.size() >= 33);
constexpr std::array<std::string_view, 8> kLaneJunk = {"SH/U", "LINK FAILURE", "HELP", "/QTH",
                                                       "BYE",  "SQUARE",       "XXX",  "show/"};

// A tail of text after the city, as some operators fill the whole field.
constexpr std::array<std::string_view, 6> kLongTails = {
    "Stadtteil Steele, N\x84he Bahnhof, 3. Etage, Antenne auf dem Dach",
    "- am Rande des Ruhrgebiets, 120 m \x81"
    "ber NN, Beam 2m/70cm",
    "Tel. 0201-987654 ab 18 Uhr, Loc JO31NK, DOK L11",
    "bei der Kirche links, dann 2 km geradeaus (QRV 2m + 70cm)",
    "QTH-Locator JN58TD, 550 m asl, Sysop DB0XYZ",
    "Wohnung im 5. Stock, Antenne: Diamond X-200 auf dem Balkon"};

// Callsign prefixes, weighted towards the German-speaking hosts such a tool
// ran on: the table holds a prefix once per share.
constexpr std::array<std::string_view, 64> kPrefixes = {
    "DL", "DL",  "DL",  "DL",  "DL", "DL", "DL", "DL", "DK", "DK", "DK",  "DK",  "DJ",  "DJ",  "DH", "DH",
    "DG", "DG",  "DF",  "DF",  "DD", "DC", "DB", "DO", "DM", "DN", "DB0", "DB0", "DB0", "DA0", "OE", "OE",
    "OE", "HB9", "HB9", "HB9", "PA", "PA", "PE", "ON", "ON", "G",  "G",   "M",   "F",   "F",   "I",  "IK",
    "EA", "OK",  "OK",  "SP",  "SP", "K",  "W",  "N",  "VE", "JA", "OZ",  "SM",  "LA",  "OH",  "YU", "LX"};

// ---------------------------------------------------------------- fields

// A field being built: at most Capacity bytes, the rest is dropped, as the
// host cuts what does not fit its column.
template <std::size_t Capacity>
class Field {
 public:
  // size_ never exceeds Capacity, so the subtraction cannot wrap. Once the field is full, n is 0
  // and further calls add nothing.
  void Add(std::string_view s) {
    const std::size_t n = std::min(s.size(), Capacity - size_);
    std::memcpy(bytes_ + size_, s.data(), n);
    size_ += n;
  }
  void Add(char c) { Add(std::string_view(&c, 1)); }
  // The digits are made first, because their count decides how many zeros go in front: 7 with
  // width 3 gives "007". A number longer than width is written whole. Twelve bytes hold any 32-bit
  // value.
  void AddNumber(unsigned value, int width = 0) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) Add('0');
    Add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  // The view points into the field itself, so it must be used before the field goes out of scope.
  std::string_view View() const { return {bytes_, size_}; }
  void Clear() { size_ = 0; }

 private:
  // Left uninitialised on purpose of speed or not, the bytes at and beyond size_ have no meaning
  // and must not be read.
  char bytes_[Capacity];
  std::size_t size_ = 0;
};

// Upper case for ASCII letters and the three umlauts; every other byte passes unchanged, so
// "J\x81rgen" becomes "J\x9ARGEN" while the last letter of "Ren\x82" stays small.
unsigned char UpperCp437(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x84:
      return 0x8E;
    case 0x94:
      return 0x99;
    case 0x81:
      return 0x9A;
    default:
      return c;
  }
}

// ASCII is enough here, as the text tables hold their umlauts in the small form only.
unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

enum class Case { kAsTyped, kUpper, kLower };

// One byte in, one byte out, whatever the case: MakeQth relies on it to place junk at an exact
// offset.
template <std::size_t N>
void AddCased(Field<N>& field, std::string_view s, Case form) {
  for (const char ch : s) {
    // Where char is signed, a byte such as 0x84 is negative and would match none of the cases in
    // UpperCp437.
    const auto c = static_cast<unsigned char>(ch);
    const unsigned char out = form == Case::kUpper ? UpperCp437(c) : form == Case::kLower ? LowerAscii(c) : c;
    field.Add(static_cast<char>(out));
  }
}

// ---------------------------------------------------------------- stations

struct Station {
  // Not a terminated string: call_size gives its length. The longest is six bytes, two for the
  // prefix, a digit and three letters, or a prefix of three and three letters.
  char call[8];
  std::size_t call_size;
  // Indexes into kFirstNames, kSurnames and kCities, not texts; second_name is an index into
  // kFirstNames as well.
  std::uint32_t first_name, surname, city, second_name;
  bool digipeater;
};

// The station's base callsign: prefix, a digit, one to three letters.
Station MakeStation(std::uint64_t seed, std::uint64_t index) {
  // Seeded from seed and index alone, not from the caller's generator, so NextRecord and
  // LockoutList get the same station for the same index.
  Random r(Mix(seed, index, 1));
  Station s{};
  const std::string_view prefix = Pick(r, kPrefixes);
  std::size_t n = 0;
  for (char c : prefix) s.call[n++] = c;
  // Tells DB0 and DA0 from HB9, which is also three characters long but ends in 9.
  s.digipeater = prefix.size() == 3 && prefix[2] == '0';
  // Three-character prefixes bring their digit along; a second one would spoil the callsign.
  if (!s.digipeater && prefix != "HB9") s.call[n++] = static_cast<char>('0' + r.Below(10));
  // Digipeaters and most stations have three letters behind the digit.
  const std::uint32_t shape = r.Below(100);
  // Digipeaters get two letters in 15 of 100 cases, otherwise three. For the others it is one
  // letter in 8, two in 27 and three in 65 of 100: a shape of 20 gives two letters, or three for a
  // digipeater.
  const std::size_t letters = s.digipeater ? 3 - (shape < 15) : shape < 8 ? 1 : shape < 35 ? 2 : 3;
  for (std::size_t i = 0; i < letters; ++i) s.call[n++] = static_cast<char>('A' + r.Below(26));
  s.call_size = n;
  s.first_name = r.Below(kFirstNames.size());
  s.second_name = r.Below(kFirstNames.size());
  s.surname = r.Below(kSurnames.size());
  s.city = r.Below(kCities.size());
  return s;
}

// ---------------------------------------------------------------- columns

constexpr std::size_t kLineLength = 126;
// Name fills 13 to 33 and QTH 35 to 112, with blanks between the columns; the date takes 115 to
// 125 and so ends exactly at kLineLength. The cut lengths in NextRecord depend on these numbers.
constexpr std::size_t kNameColumn = 13, kNameWidth = 21;  // 0-based starts
constexpr std::size_t kQthColumn = 35, kQthWidth = 78;
constexpr std::size_t kDateColumn = 115;

// Every character is drawn in a statement of its own: the order in which a compiler evaluates the
// arguments of a single call is open, and the bytes would then differ between platforms.
void AddLocator(Random& r, Field<96>& q, bool small) {
  const char base = small ? 'a' : 'A';
  q.Add(static_cast<char>((small ? 'j' : 'J') - r.Below(3)));
  q.Add(static_cast<char>(base + 'N' - 'A' + r.Below(5) - 2));
  q.Add(static_cast<char>('0' + r.Below(10)));
  q.Add(static_cast<char>('0' + r.Below(10)));
  // 24 letters, A to X.
  q.Add(static_cast<char>(base + r.Below(24)));
  q.Add(static_cast<char>(base + r.Below(24)));
}

// One draw, kind, picks the form; the limits below are cumulative, so a branch's share is the
// distance to the limit before it, 380 to 520 being 14 percent. Moving one limit changes two
// shares, and the inner tests on kind must stay within their branch.
void MakeName(Random& r, const Station& s, Field<32>& name) {
  const std::string_view first = kFirstNames[s.first_name];
  const std::uint32_t kind = r.Below(1000);
  // The 400 draws left for a digipeater go on down the ladder with the same kind, so it takes only
  // the forms from 600 up.
  if (s.digipeater && kind < 600) {
    name.Add(kind < 300 ? "Digi" : kind < 450 ? "Sysop" : "Digipeater");
    return;
  }
  if (kind < 380) {
    AddCased(name, first, Case::kAsTyped);
  } else if (kind < 520) {
    AddCased(name, first, Case::kLower);
  } else if (kind < 610) {
    AddCased(name, first, Case::kUpper);
  } else if (kind < 680) {
    // A double first name, with the dash typed in several ways.
    const Case form = kind < 650 ? Case::kAsTyped : Case::kUpper;
    AddCased(name, first, form);
    name.Add(Pick(r, std::array<std::string_view, 4>{"-", " - ", "- ", " -"}));
    AddCased(name, kFirstNames[s.second_name], form);
  } else if (kind < 760) {
    const Case form = kind < 740 ? Case::kAsTyped : Case::kUpper;
    AddCased(name, first, form);
    name.Add(' ');
    AddCased(name, kSurnames[s.surname], form);
  } else if (kind < 800) {
    // A remark in brackets, sometimes left open.
    AddCased(name, first, Case::kAsTyped);
    // " (" stands twice and so has a double share. The closing bracket is drawn separately and
    // need not match the opening one.
    name.Add(Pick(r, std::array<std::string_view, 6>{" (", " [", "(", " (", " <", "/"}));
    name.Add(Pick(r, std::array<std::string_view, 6>{"op", "DL1ABC", "73!", "Gast", "Uschi", "YL"}));
    if (r.PerMille(800)) name.Add(Pick(r, std::array<std::string_view, 3>{")", "]", ">"}));
  } else if (kind < 830) {
    // Only the last title ends in a space, the others run into the name, as in "Dr.Hans".
    name.Add(Pick(r, std::array<std::string_view, 4>{"Dr.", "Ing.", "Prof.", "Dipl.-Ing. "}));
    AddCased(name, first, Case::kAsTyped);
  } else if (kind < 860) {
    // A second operator after a slash, or the name with a number.
    AddCased(name, first, Case::kAsTyped);
    if (kind < 845) {
      name.Add('/');
      AddCased(name, kFirstNames[s.second_name], Case::kAsTyped);
    } else {
      name.Add(' ');
      name.AddNumber(r.Below(99) + 1);
    }
  } else if (kind < 880) {
    // Complete names, not built from the station. The one of single letters and dots is 21 bytes,
    // just the width of the column.
    name.Add(Pick(r, std::array<std::string_view, 6>{"o.k.", "Eva Maria von und zu", "eva maria von und",
                                                     "A.B.C.D.E.F.G.H.I.J.K", "Al,Bo,Cy,Di,Ed", "Hans - J Meier"}));
  } else if (kind < 960) {
    // The first name as most people type it, with a stray space or dot.
    AddCased(name, first, Case::kAsTyped);
    name.Add(Pick(r, std::array<std::string_view, 4>{" ", ".", "  ", " ."}));
  } else {
    name.Add(Pick(r, kJunkNames));
  }
}

// Works like MakeName: one draw against cumulative limits. The city comes from the station, so its
// spelling is the same in all its records, and only the form around it varies.
void MakeQth(Random& r, const Station& s, Field<96>& q) {
  const std::string_view city = kCities[s.city];
  const std::uint32_t kind = r.Below(1000);
  if (kind < 330) {
    AddCased(q, city, Case::kAsTyped);
  } else if (kind < 420) {
    AddCased(q, city, Case::kUpper);
  } else if (kind < 480) {
    AddCased(q, city, Case::kLower);
  } else if (kind < 560) {
    // The locator after the city, or in front of it, in either case.
    const bool small = r.PerMille(300);
    if (kind < 520) {
      AddCased(q, city, Case::kAsTyped);
      q.Add(kind < 510 ? " " : "  ");
      AddLocator(r, q, small);
    } else {
      AddLocator(r, q, small);
      q.Add(' ');
      AddCased(q, city, Case::kAsTyped);
    }
  } else if (kind < 600) {
    q.Add(Pick(r, std::array<std::string_view, 5>{"QTH: ", "Qth ", "QTH ", "qth: ", "QTH:"}));
    AddCased(q, city, Case::kAsTyped);
  } else if (kind < 630) {
    q.Add(Pick(r, std::array<std::string_view, 3>{"Loc ", "LOC. ", "Loc: "}));
    AddLocator(r, q, false);
    q.Add(' ');
    AddCased(q, city, Case::kAsTyped);
  } else if (kind < 670) {
    // Distance and direction from the nearest town.
    q.AddNumber(r.Below(60) + 2);
    q.Add(Pick(r, std::array<std::string_view, 4>{" km ", " KM ", "km ", " mi "}));
    q.Add(Pick(r, kDirections));
    q.Add(' ');
    AddCased(q, city, Case::kAsTyped);
  } else if (kind < 720) {
    // The city and its district number.
    AddCased(q, city, Case::kAsTyped);
    q.Add(' ');
    // Below 700 the number is 1 to 99, above it a single digit from 1 to 9.
    q.AddNumber(r.Below(kind < 700 ? 99 : 9) + 1);
  } else if (kind < 780) {
    // Postal codes of the old four-digit kind, country letter in front.
    q.Add(Pick(r, std::array<std::string_view, 6>{"D-", "D-", "D-", "A-", "CH-", "W-"}));
    q.AddNumber(1000 + r.Below(9000), 4);
    q.Add(' ');
    AddCased(q, city, Case::kAsTyped);
    if (r.PerMille(300)) {
      q.Add(' ');
      q.AddNumber(r.Below(9) + 1);
    }
  } else if (kind < 830) {
    AddCased(q, city, Case::kAsTyped);
    q.Add(Pick(r, std::array<std::string_view, 5>{" ", " - ", " -", ";", ", "}));
    q.Add(Pick(r, kRegions));
  } else if (kind < 870) {
    // Complete texts that ignore the station's city.
    q.Add(Pick(
        r, std::array<std::string_view, 12>{"Essen - Steele", "Essen -Steele", "Stuttgart (JN48)", "Buxtehude;Germany",
                                            "Dortmund QRV 2m", "DOK P02 Bochum", "Tel. 0201-98", "LOC. JO30 Bonn",
                                            "Muenster E12", ".5 km Bonn", "Bonn .", "Kiel 5 km"}));
  } else if (kind < 950) {
    AddCased(q, city, Case::kAsTyped);
    q.Add(' ');
    // The longest city, 18 bytes, with a space and the first tail of 62 makes 81 bytes: it fits
    // Field<96>, and PutField then cuts it to the 78 of the column.
    q.Add(Pick(r, kLongTails));
  } else if (kind < 975) {
    q.Add(Pick(r, kJunkQths));
  } else {
    // The field is still empty here, so start is also the junk's offset in the QTH. Filler and
    // junk share one case form; anything added in front would shift the junk off its lane.
    const std::size_t start = kLaneStarts[r.Below(static_cast<std::uint32_t>(kLaneStarts.size()))];
    const Case form = r.PerMille(500) ? Case::kUpper : Case::kLower;
    AddCased(q, kLaneFiller.substr(0, start), form);
    AddCased(q, Pick(r, kLaneJunk), form);
  }
}

// Days back from today of the last connect: most in the last month.
std::int64_t LastConnectAge(Random& r) {
  const std::uint32_t kind = r.Below(1000);
  // The four ranges join without a gap: 0 to 30 days, 31 to 365, 366 to 3652, and for three draws
  // in a thousand 1 to 10 days in the future.
  if (kind < 700) return r.Below(31);
  if (kind < 850) return 31 + r.Below(335);
  if (kind < 997) return 366 + r.Below(3287);
  // The cast comes before the minus, as negating the unsigned draw would wrap to a huge positive
  // number.
  return -static_cast<std::int64_t>(r.Below(10)) - 1;  // a host clock set wrong
}

// Columns 116-126: "dd-Mon-yyyy", a day below 10 now and then with a space
// in front; some dates the age test cannot read.
void MakeDate(Random& r, std::int64_t today, char* date) {
  // A negative age lands after today.
  const Date d = CivilFromDays(today - LastConnectAge(r));
  std::string_view month = kMonths[d.month - 1];
  unsigned day = d.day;
  int year = d.year;
  const std::uint32_t odd = r.Below(1000);
  if (odd < 12) {
    month = kMonthsCapital[d.month - 1];  // an old host version wrote capitals
  } else if (odd < 18) {
    month = "Feb";  // the day that is not there in a common year
    // Going back to a common year makes the date impossible: 2024 becomes 2023, and 29-Feb-2023
    // does not exist.
    day = 29;
    while (IsLeapYear(year)) --year;
  } else if (odd < 24) {
    // An all-blank date, set here so that the result does not hang on what the caller left in the
    // buffer.
    std::memset(date, ' ', 11);
    return;
  } else if (odd < 27) {
    std::memcpy(date, odd < 25 ? "?\?-?\?\?-?\?\?\?" : "32-Dec-2026", 11);
    return;
  }
  // odd is used a second time: values from 901 to 999 cannot have taken a branch above, and they
  // give about one day in ten below 10 its space.
  date[0] = day < 10 && odd > 900 ? ' ' : static_cast<char>('0' + day / 10);
  date[1] = static_cast<char>('0' + day % 10);
  date[2] = '-';
  std::memcpy(date + 3, month.data(), 3);
  date[6] = '-';
  // to_chars writes no terminator. That matters because the date ends the line, and the caller's
  // buffer need not have a byte beyond it. The year has to have four digits to fill its place.
  std::to_chars(date + 7, date + 11, year);
}

// Copies without padding or terminator, so the line must be filled with blanks beforehand. Text
// beyond width is dropped and never reaches the next column.
void PutField(char* line, std::size_t column, std::size_t width, std::string_view text) {
  std::memcpy(line + column, text.data(), std::min(width, text.size()));
}

}  // namespace

// Does not check its arguments; text from outside goes through ParseDay, which does.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) { return CivilDays(year, month, day); }

// Leaves days untouched when it returns false.
bool ParseDay(std::string_view text, std::int64_t& days) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  unsigned y = 0, m = 0, d = 0;
  const char* s = text.data();
  // Each number has to end exactly at its separator or at the end of the text: in "2026-1a-01" the
  // month stops at the a and is refused. Signs and spaces fail too, as from_chars takes neither
  // for an unsigned value.
  if (std::from_chars(s, s + 4, y).ptr != s + 4 || std::from_chars(s + 5, s + 7, m).ptr != s + 7 ||
      std::from_chars(s + 8, s + 10, d).ptr != s + 10) {
    return false;
  }
  // The month must be checked before it indexes kLength.
  if (y < 1600 || m < 1 || m > 12 || d < 1) return false;
  static constexpr unsigned kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned month_length = kLength[m - 1] + (m == 2 && IsLeapYear(static_cast<int>(y)) ? 1 : 0);
  if (d > month_length) return false;
  days = CivilDays(static_cast<int>(y), m, d);
  return true;
}

// About two records per station on average: most stations once or twice,
// one in twenty a regular heard under many SSIDs.
ExportMix::ExportMix(std::uint64_t count, std::uint64_t seed, std::int64_t today)
    : count_(count),
      seed_(seed),
      today_(today),
      stations_(count / 2 + 16),
      regulars_(stations_ / 20 + 1),
      state_(seed) {}

// Does not touch state_, so calling it before, between or after records changes none of them.
std::string ExportMix::Preamble() const {
  const Date t = CivilFromDays(today_);
  char line[kLineLength + 3];
  std::string out;
  std::snprintf(line, sizeof line, "*** UNLOAD OPER OPER.ASC  %02u.%02u.%04d 08:00\r\n", t.day, t.month, t.year);
  out += line;
  // The cast makes the argument match %llu, since std::uint64_t is unsigned long on some
  // platforms.
  std::snprintf(line, sizeof line, "*** %llu operators\r\n", static_cast<unsigned long long>(count_));
  out += line;
  out += "\r\n";
  std::memset(line, ' ', kLineLength);
  PutField(line, 0, 12, "Call");
  PutField(line, kNameColumn, kNameWidth, "Name");
  PutField(line, kQthColumn, kQthWidth, "QTH");
  // The title starts two columns left of the dates and its width of 13 reaches the end of the
  // line.
  PutField(line, kDateColumn - 2, 13, "Last connect");
  // Appended by length, because line holds no terminator after the fill.
  out.append(line, kLineLength);
  out += "\r\n";
  return out;
}

std::size_t ExportMix::NextRecord(char* line) {
  Random r(state_);
  // The first draw becomes the start of the next record, so how many draws this record uses has no
  // effect on the following ones. It has to happen before the first return: an empty line would
  // otherwise leave state_ as it was and repeat for ever.
  state_ = r.Next();
  if (r.PerMille(5)) return 0;
  // Regulars are the lowest indexes and are also part of the whole pool. With a count of 1,000,000
  // there are 500,016 stations and 25,001 regulars; a regular gets about ten records from the
  // first draw and one or two from the second. Both divisors are at least 1, even for a count of
  // 0.
  const std::uint64_t index = r.PerMille(250) ? r.Next() % regulars_ : r.Next() % stations_;
  const Station s = MakeStation(seed_, index);
  std::memset(line, ' ', kLineLength);

  Field<16> call;
  const std::uint32_t call_kind = r.Below(1000);
  // Only the callsign is replaced; name and QTH still come from the station.
  if (call_kind < 8) {
    call.Add(Pick(r, std::array<std::string_view, 6>{"dl1abc", "?", "GAST", "DL-1AB", "TEST", "K1A"}));
  } else {
    call.Add(std::string_view(s.call, s.call_size));
    // 412 of 1000 records carry an SSID from 1 to 15, the next 30 a "/P", and the rest the bare
    // callsign.
    if (call_kind < 420) {
      call.Add('-');
      call.AddNumber(r.Below(15) + 1);
    } else if (call_kind < 450) {
      call.Add("/P");
    }
  }
  PutField(line, 0, 12, call.View());

  Field<32> name;
  MakeName(r, s, name);
  PutField(line, kNameColumn, kNameWidth, name.View());

  Field<96> qth;
  MakeQth(r, s, qth);
  PutField(line, kQthColumn, kQthWidth, qth.View());

  // Name, QTH and date draw from the same r in this order; swapping the calls would change the
  // bytes.
  MakeDate(r, today_, line + kDateColumn);

  // Now and then a line the host cut short, before or inside the date.
  if (r.PerMille(3)) return r.PerMille(500) ? 113 : 118;
  // The cut lengths are 113, where the QTH column ends and no date follows, and 118, which keeps
  // the day and its dash. The buffer holds the full line even then, so a caller must go by the
  // returned length.
  return kLineLength;
}

std::string ExportMix::LockoutList() const {
  std::string out = "; stations that are not welcome on this host\r\n\r\n";
  // A generator of its own, started away from seed_, where the records start: the list does not
  // repeat their draws, leaves state_ alone and comes out the same on every call.
  Random r(seed_ ^ 0x4C4F434B4F5554ull);
  const std::uint32_t lines = 300 + r.Below(100);
  for (std::uint32_t i = 0; i < lines; ++i) {
    Field<40> line;
    const std::uint32_t kind = r.Below(100);
    if (kind < 5) {
      line.Add(Pick(r, std::array<std::string_view, 5>{"; ----", "", "XYZ", "?", "DL1AB remark"}));
    } else {
      // Drawn from the same pool and seed as the records, so the list names callsigns the export
      // can hold.
      const Station s = MakeStation(seed_, r.Next() % stations_);
      if (kind < 15) line.Add(kind < 10 ? "  " : "\t");
      // kind is used again instead of a new draw: a multiple of 3, such as 12 or 87, gives lower
      // case.
      AddCased(line, std::string_view(s.call, s.call_size), kind % 3 == 0 ? Case::kLower : Case::kAsTyped);
      // Leading blanks belong to kinds below 15, remarks to those from 85, so no line has both.
      if (kind >= 85) {
        line.Add(Pick(r, std::array<std::string_view, 4>{"  ", " ", "   ; ", "\t"}));
        line.Add(Pick(r, std::array<std::string_view, 4>{"pirate", "QRM on the input", "banned 2019", "spam"}));
      } else if (kind >= 75) {
        line.Add("  ");
      }
    }
    out.append(line.View());
    out += "\r\n";
  }
  return out;
}

}  // namespace talsift::bench
