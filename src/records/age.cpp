// The connect-age filter (to be implemented).
#include "age.h"

namespace talsift {
void FillMonthNames(MonthNames&) {}
Text ComputeTodayKey(const LocalTime&) { return {}; }
// Reads no clock itself: the caller passes today's key ready-made. Construction only fills the
// members and writes nothing to the report.
ConnectAgeFilter::ConnectAgeFilter(const MonthNames& names, std::string_view TodayKey, std::int16_t max_age,
                                   ReportSink& report)
    : names_(names), today_key_(TodayKey), max_age_(max_age), report_(report) {}
bool ConnectAgeFilter::ConnectAgeOk(std::string_view) const { return true; }
}  // namespace talsift
