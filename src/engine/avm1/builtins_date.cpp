// Date. "Now" is the conversion's start time plus the script clock, and
// local time is UTC plus a fixed offset: both come from the interpreter's
// options, so conversions and tests are reproducible.

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/avm1/builtins.h"

namespace engine::avm1 {

namespace {

// Converts between script Date values, held as milliseconds since 1970-01-01 UTC in
// DateObject::time, and calendar fields. Split and Join move between a time value and the seven
// Fields slots through CivilFromDays and DaysFromCivil. The Get and Set templates add Offset
// before splitting and take it off after joining, so local fields use one fixed offset both ways.
// FromArgs serves the constructor and Date.UTC, and DateText renders toString and the plain Date()
// call. A NaN time stands for an invalid date; Join, SetTime and the one-argument constructor turn
// results beyond ±kMaxTime into NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerDay = 86400000.0;
// 8.64e15 ms is 100,000,000 days on either side of the epoch.
constexpr double kMaxTime = 8.64e15;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
double DaysFromCivil(double y, double m, double d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its counting year. Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // std::floor rather than truncation puts negative years in a negative era, so yoe stays in
  // 0..399.
  const double era = std::floor(y / 400);
  const double yoe = y - era * 400;
  const double doy = std::floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: day 0 gives year 1970, month 1, day 1. Flooring keeps days before 1970
// in the right 146097-day era.
void CivilFromDays(double z, double& y, double& m, double& d) {
  z += 719468;
  const double era = std::floor(z / 146097);
  const double doe = z - era * 146097;
  const double yoe = std::floor((doe - std::floor(doe / 1460) + std::floor(doe / 36524) - std::floor(doe / 146096)) / 365);
  const double doy = doe - (365 * yoe + std::floor(yoe / 4) - std::floor(yoe / 100));
  const double mp = std::floor((5 * doy + 2) / 153);
  d = doy - std::floor((153 * mp + 2) / 5) + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

// Year, month (0..11), day, hours, minutes, seconds, milliseconds.
struct Fields {
  // Slots 0..6 as listed above. The getters' specials 7 and 8 are computed from these and are
  // never stored here.
  double v[7];
};

// Floor division splits off the day, so the time of day stays non-negative: t = -1 gives
// 1969-12-31 23:59:59.999. The month comes out as 0..11.
Fields Split(double t) {
  Fields f{};
  const double day = std::floor(t / kMsPerDay);
  double ms = t - day * kMsPerDay;
  double y, m, d;
  CivilFromDays(day, y, m, d);
  f.v[0] = y;
  f.v[1] = m - 1;
  f.v[2] = d;
  f.v[3] = std::floor(ms / 3600000);
  ms -= f.v[3] * 3600000;
  f.v[4] = std::floor(ms / 60000);
  ms -= f.v[4] * 60000;
  f.v[5] = std::floor(ms / 1000);
  f.v[6] = ms - f.v[5] * 1000;
  return f;
}

// Out-of-range fields carry over rather than fail. Month -1 of 2000 becomes December 1999, and day
// 0 lands on the last day of the previous month, because the day is added to the first of the
// month minus one. Fractions are dropped by trunc, and any non-finite field gives NaN.
double Join(const Fields& f) {
  for (double x : f.v)
    if (!std::isfinite(x)) return kNaN;
  const double year = f.v[0] + std::floor(f.v[1] / 12);
  const double month = f.v[1] - std::floor(f.v[1] / 12) * 12;
  const double days = DaysFromCivil(std::trunc(year), month + 1, 1) + std::trunc(f.v[2]) - 1;
  const double t = days * kMsPerDay + std::trunc(f.v[3]) * 3600000 + std::trunc(f.v[4]) * 60000 +
                   std::trunc(f.v[5]) * 1000 + std::trunc(f.v[6]);
  return std::fabs(t) > kMaxTime ? kNaN : t;
}

// Local time is UTC plus this many milliseconds, so a positive offset means local is ahead of UTC.
double Offset(Vm& vm) { return vm.TimezoneOffsetMinutes() * 60000.0; }

DateObject* ThisDate(const Value& self) {
  Object* o = self.AsObject();
  return o && o->Class() == ObjectClass::kDate ? static_cast<DateObject*>(o) : nullptr;
}

std::string DateText(Vm& vm, double t) {
  if (std::isnan(t)) return "Invalid Date";
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Day 0 of the epoch counts as weekday 4. The double fmod maps negative day numbers into 0..6:
  // day -5 gives fmod(-1, 7) = -1, then 6.
  const double local = t + Offset(vm);
  const Fields f = Split(local);
  const int weekday = static_cast<int>(std::fmod(std::fmod(std::floor(local / kMsPerDay) + 4, 7) + 7, 7));
  const int offset = vm.TimezoneOffsetMinutes();
  const int absOffset = offset < 0 ? -offset : offset;
  char buffer[96];
  // For t = 0 with a zero offset this prints "Thu Jan 1 00:00:00 GMT+0000 1970". An offset of -90
  // prints GMT-0130, because the sign is taken first and 90 splits into 1 hour and 30 minutes.
  std::snprintf(buffer, sizeof buffer, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", kDays[weekday],
                kMonths[static_cast<int>(f.v[1])], static_cast<int>(f.v[2]), static_cast<int>(f.v[3]),
                static_cast<int>(f.v[4]), static_cast<int>(f.v[5]), offset < 0 ? '-' : '+', absOffset / 60,
                absOffset % 60, f.v[0]);
  return buffer;
}

// Local time from constructor-style arguments: year, month[, day, h, m, s, ms].
double FromArgs(Vm& vm, const Args& args, bool utc) {
  // Missing arguments default to day 1 and zero time. Arguments past the seventh are ignored.
  Fields f{{0, 0, 1, 0, 0, 0, 0}};
  for (std::uint32_t i = 0; i < 7 && i < args.size(); ++i) f.v[i] = vm.ToNumber(args[i]);
  // Two-digit years count from 1900, so Date(99, 0) is January 1999.
  if (f.v[0] >= 0 && f.v[0] <= 99) f.v[0] += 1900;
  const double t = Join(f);
  // Local fields minus the offset give the UTC time value that is stored.
  return utc ? t : t - Offset(vm);
}

// Called without new, Date ignores its arguments and returns the text of the current time.
Value DateCall(Vm& vm, const Value&, const Args&) { return Value::Str(vm.NewString(DateText(vm, vm.Now()))); }

Value DateConstruct(Vm& vm, Object* proto, const Args& args) {
  double t;
  if (args.empty()) {
    // Flooring drops any sub-millisecond part of the clock.
    t = std::floor(vm.Now());
  } else if (args.size() == 1) {
    t = vm.ToNumber(args[0]);
    // A single number is taken as milliseconds as it is, without truncation.
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime) t = kNaN;
  } else {
    t = FromArgs(vm, args, false);
  }
  return Value::Obj(vm.heap().Make<DateObject>(proto, t));
}

Value Utc(Vm& vm, const Value&, const Args& args) { return Value::Number(FromArgs(vm, args, true)); }

// Getters: a field of the local or UTC time (index into Fields, or a
// special: 7 = weekday, 8 = the year minus 1900).
template <int kField, bool kUtc>
Value Get(Vm& vm, const Value& self, const Args&) {
  DateObject* d = ThisDate(self);
  // A this that is not a Date, or an invalid date, answers NaN.
  if (!d || std::isnan(d->time)) return Value::Number(kNaN);
  const double t = kUtc ? d->time : d->time + Offset(vm);
  // The weekday comes straight from the day number, as in DateText, without calling Split.
  if constexpr (kField == 7) return Value::Number(std::fmod(std::fmod(std::floor(t / kMsPerDay) + 4, 7) + 7, 7));
  const Fields f = Split(t);
  if constexpr (kField == 8) return Value::Number(f.v[0] - 1900);
  else return Value::Number(f.v[kField]);
}

// Setters: the arguments replace the fields from kField on.
template <int kField, int kCount, bool kUtc>
Value Set(Vm& vm, const Value& self, const Args& args) {
  DateObject* d = ThisDate(self);
  if (!d) return Value::Number(kNaN);
  // On an invalid date the setters build from time 0, shifted by the offset when local.
  const double base = std::isnan(d->time) ? 0 : d->time;
  Fields f = Split(kUtc ? base : base + Offset(vm));
  // Only the fields given are replaced, so setHours(5) keeps the minutes, seconds and
  // milliseconds.
  for (int i = 0; i < kCount && static_cast<std::uint32_t>(i) < args.size(); ++i)
    f.v[kField + i] = vm.ToNumber(args[static_cast<std::uint32_t>(i)]);
  // A setter with no arguments makes its field NaN, so Join returns NaN and the date becomes
  // invalid.
  if (args.empty()) f.v[kField] = kNaN;
  double t = Join(f);
  if (!kUtc) t -= Offset(vm);
  d->time = t;
  return Value::Number(t);
}

Value SetYear(Vm& vm, const Value& self, const Args& args) {
  // Two-digit years are widened as in FromArgs. The single value then goes through the local
  // setFullYear path, so month and day are kept.
  double year = vm.ToNumber(args[0]);
  if (year >= 0 && year <= 99) year += 1900;
  const Value v = Value::Number(year);
  return Set<0, 1, false>(vm, self, Args(&v, 1));
}

Value GetTime(Vm&, const Value& self, const Args&) {
  DateObject* d = ThisDate(self);
  return Value::Number(d ? d->time : kNaN);
}

Value SetTime(Vm& vm, const Value& self, const Args& args) {
  DateObject* d = ThisDate(self);
  if (!d) return Value::Number(kNaN);
  const double t = vm.ToNumber(args[0]);
  // Accepted values are truncated toward zero; anything non-finite or beyond kMaxTime makes the
  // date invalid.
  d->time = std::isfinite(t) && std::fabs(t) <= kMaxTime ? std::trunc(t) : kNaN;
  return Value::Number(d->time);
}

// The sign is flipped: a local offset of +60 minutes reports -60, the minutes to add to local time
// to get UTC.
Value TimezoneOffset(Vm& vm, const Value&, const Args&) { return Value::Number(-vm.TimezoneOffsetMinutes()); }

Value ToStringMethod(Vm& vm, const Value& self, const Args&) {
  DateObject* d = ThisDate(self);
  return Value::Str(vm.NewString(DateText(vm, d ? d->time : kNaN)));
}

}  // namespace

void InstallDateBuiltins(Vm& vm, Vm::Prototypes& protos) {
  // The prototype is itself a DateObject with a NaN time, so the getters called on Date.prototype
  // answer NaN and toString answers "Invalid Date".
  protos.date = vm.heap().Make<DateObject>(protos.object, kNaN);
  Object* p = protos.date;
  FunctionObject* cls = vm.DefineClass(vm.Global(), "Date", DateCall, DateConstruct, p);
  vm.DefineNative(cls, "UTC", Utc);
  vm.DefineNative(p, "getTime", GetTime);
  // valueOf shares getTime, so arithmetic on a Date sees its milliseconds.
  vm.DefineNative(p, "valueOf", GetTime);
  vm.DefineNative(p, "setTime", SetTime);
  vm.DefineNative(p, "toString", ToStringMethod);
  vm.DefineNative(p, "getTimezoneOffset", TimezoneOffset);
  vm.DefineNative(p, "getFullYear", Get<0, false>);
  vm.DefineNative(p, "getYear", Get<8, false>);
  vm.DefineNative(p, "getMonth", Get<1, false>);
  vm.DefineNative(p, "getDate", Get<2, false>);
  vm.DefineNative(p, "getDay", Get<7, false>);
  vm.DefineNative(p, "getHours", Get<3, false>);
  vm.DefineNative(p, "getMinutes", Get<4, false>);
  vm.DefineNative(p, "getSeconds", Get<5, false>);
  vm.DefineNative(p, "getMilliseconds", Get<6, false>);
  vm.DefineNative(p, "getUTCFullYear", Get<0, true>);
  vm.DefineNative(p, "getUTCYear", Get<8, true>);
  vm.DefineNative(p, "getUTCMonth", Get<1, true>);
  vm.DefineNative(p, "getUTCDate", Get<2, true>);
  vm.DefineNative(p, "getUTCDay", Get<7, true>);
  vm.DefineNative(p, "getUTCHours", Get<3, true>);
  vm.DefineNative(p, "getUTCMinutes", Get<4, true>);
  vm.DefineNative(p, "getUTCSeconds", Get<5, true>);
  vm.DefineNative(p, "getUTCMilliseconds", Get<6, true>);
  vm.DefineNative(p, "setFullYear", Set<0, 3, false>);
  vm.DefineNative(p, "setYear", SetYear);
  vm.DefineNative(p, "setMonth", Set<1, 2, false>);
  vm.DefineNative(p, "setDate", Set<2, 1, false>);
  vm.DefineNative(p, "setHours", Set<3, 4, false>);
  vm.DefineNative(p, "setMinutes", Set<4, 3, false>);
  vm.DefineNative(p, "setSeconds", Set<5, 2, false>);
  vm.DefineNative(p, "setMilliseconds", Set<6, 1, false>);
  vm.DefineNative(p, "setUTCFullYear", Set<0, 3, true>);
  vm.DefineNative(p, "setUTCMonth", Set<1, 2, true>);
  vm.DefineNative(p, "setUTCDate", Set<2, 1, true>);
  vm.DefineNative(p, "setUTCHours", Set<3, 4, true>);
  vm.DefineNative(p, "setUTCMinutes", Set<4, 3, true>);
  vm.DefineNative(p, "setUTCSeconds", Set<5, 2, true>);
  vm.DefineNative(p, "setUTCMilliseconds", Set<6, 1, true>);
}

}  // namespace engine::avm1
