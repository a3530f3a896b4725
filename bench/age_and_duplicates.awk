# The yardstick of the whole-run benchmark: what a sysop might write in awk
# instead of TALSIFT, doing only two of its tests. It copies the column-title
# line and every later record whose last connect (dd-Mon-yyyy in columns
# 116-126) lies at most max_age days from today and whose callsign key
# (columns 1-12 without spaces around, cut to 6) was not kept before, to
# OPER.NEW with CR LF line ends. No name, QTH, callsign or lockout check, no
# report, no list.
#
#   mawk -v today=2026-12-22 -v max_age=30 -f bench/age_and_duplicates.awk OPER.ASC
BEGIN {
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " ")
  for (m = 1; m <= 12; ++m) month[names[m]] = m
  split(today, t, "-")
  today_days = days(t[1] + 0, t[2] + 0, t[3] + 0)
  out = "OPER.NEW"
  printf "" > out
}

# Days since 1 March of year 0 in the Gregorian calendar.
function days(y, m, d) {
  if (m < 3) { y -= 1; m += 12 }
  return 365 * y + int(y / 4) - int(y / 100) + int(y / 400) + int((153 * (m - 3) + 2) / 5) + d
}

{ sub(/\r$/, "") }

!title {
  if (toupper($1) == "CALL") { title = 1; printf "%s\r\n", $0 > out }
  next
}

{
  m = month[substr($0, 119, 3)]
  if (m == 0) next
  age = days(substr($0, 123, 4) + 0, m, substr($0, 116, 2) + 0) - today_days
  if (age < 0) age = -age
  if (age > max_age) next
  key = substr($0, 1, 12)
  gsub(/^ +| +$/, "", key)
  key = substr(key, 1, 6)
  if (key in seen) next
  seen[key] = 1
  printf "%s\r\n", $0 > out
}
