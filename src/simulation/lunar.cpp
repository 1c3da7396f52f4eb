#include "simulation/lunar.h"

#include <cmath>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kOneSecond = 1.0 / 86400.0;
constexpr double kJ2000 = 2451545.0;
constexpr double kCentury = 36525.0;

// Periodic terms {amplitude in degrees, rate in degrees per Julian century,
// phase in degrees}.
struct Term {
  double a, r, p;
};

constexpr Term kSunTerms[14] = {
    {0.0004, 31557, 161}, {0.0004, 29930, 48},   {0.0005, 2281, 221},   {0.0005, 155, 118},
    {0.0006, 33718, 316}, {0.0007, 9038, 64},    {0.0007, 3035, 110},   {0.0007, 65929, 45},
    {0.0013, 22519, 352}, {0.0015, 45038, 254},  {0.0018, 445267, 208}, {0.0018, 19, 159},
    {0.002, 32964, 158},  {0.02, 71998.1, 265.1},
};

constexpr Term kMoonTerms[61] = {
    {0.0003, 2322131, 191},     {0.0003, 4067, 70},         {0.0003, 549197, 220},      {0.0003, 1808933, 58},
    {0.0003, 349472, 337},      {0.0003, 381404, 354},      {0.0003, 958465, 340},      {0.0004, 12006, 187},
    {0.0004, 39871, 223},       {0.0005, 509131, 242},      {0.0005, 1745069, 24},      {0.0005, 1908795, 90},
    {0.0006, 2258267, 156},     {0.0006, 111869, 38},       {0.0007, 27864, 127},       {0.0007, 485333, 186},
    {0.0007, 405201, 50},       {0.0007, 790672, 114},      {0.0008, 1403732, 98},      {0.0009, 858602, 129},
    {0.0011, 1920802, 186},     {0.0012, 1267871, 249},     {0.0016, 1856938, 152},     {0.0018, 401329, 274},
    {0.0021, 341337, 16},       {0.0021, 71998, 85},        {0.0021, 990397, 357},      {0.0022, 818536, 151},
    {0.0023, 922466, 163},      {0.0024, 99863, 122},       {0.0026, 1379739, 17},      {0.0027, 918399, 182},
    {0.0028, 1934, 145},        {0.0037, 541062, 259},      {0.0038, 1781068, 21},      {0.004, 133, 29},
    {0.004, 1844932, 56},       {0.004, 1331734, 283},      {0.005, 481266, 205},       {0.0052, 31932, 107},
    {0.0068, 926533, 323},      {0.0079, 449334, 188},      {0.0085, 826671, 111},      {0.01, 1431597, 315},
    {0.0107, 1303870, 246},     {0.011, 489205, 142},       {0.0125, 1443603, 52},      {0.0154, 75870, 41},
    {0.0304, 513197.9, 222.5},  {0.0347, 445267.1, 27.9},   {0.0409, 441199.8, 47.4},   {0.0458, 854535.2, 148.2},
    {0.0533, 1367733.1, 280.7}, {0.0571, 377336.3, 13.2},   {0.0588, 63863.5, 124.2},   {0.1144, 966404, 276.5},
    {0.1851, 35999.05, 87.53},  {0.2136, 954397.74, 179.93}, {0.6583, 890534.22, 145.7}, {1.274, 413335.35, 10.74},
    {6.2888, 477198.868, 44.963},
};

double CosDegrees(double x) { return std::cos(x * kDegree); }

template <size_t N>
double SumTerms(const Term (&terms)[N], double t) {
  double s = 0;
  for (const Term& k : terms) s += k.a * CosDegrees(NormalizeAngle(k.r * t + k.p));
  return s;
}

// T at the universal time of the local instant t1 + t2 (t1 whole days).
double CenturiesAt(double t1, double t2) { return (t2 + 0.5) / kCentury + (t1 - kJ2000) / kCentury; }

double Trunc(double x) { return std::trunc(x); }

// The step each pass of the searches takes, in degrees, from the longitudes
// at the pass: a term search's distance to its term, a new-moon search's
// elongation folded the calendar's way.
double TermStep(double lambda, double lambda0) {
  double diff = lambda - lambda0;
  if (diff > 180)
    diff -= 360;
  else if (diff < -180)
    diff += 360;
  return diff;
}

double MoonStep(double s, double m, bool firstPass) {
  double diff = m - s;
  if (firstPass && diff < 0) {
    diff = NormalizeAngle(diff);
  } else if (s >= 0 && s <= 20 && m >= 300) {
    diff = 360 - NormalizeAngle(diff);
  } else if (std::fabs(diff) > 40) {
    diff = NormalizeAngle(diff);
  }
  return diff;
}

// Whether a search started a little elsewhere would take the same way: the
// longitudes a pass sees, moved by up to kAngleSlack either way (wrapping at
// 360), must give the same step but for the move itself. A test that turns
// inside that box changes the step by a good part of a turn.
constexpr double kAngleSlack = 2e-3;  // degrees: 170 s of the sun, 14 s of the moon

double Wrap(double x) { return x < 0 ? x + 360 : x >= 360 ? x - 360 : x; }

struct SearchTrace {
  int passes = 0;
  bool steady = true;
  void Term(double lambda, double lambda0) {
    const double step = TermStep(lambda, lambda0);
    for (double e : {-kAngleSlack, kAngleSlack})
      if (std::fabs(TermStep(Wrap(lambda + e), lambda0) - step) > 3 * kAngleSlack) steady = false;
  }
  void Start(double lambda, double lambda0, double step) {
    for (double e : {-kAngleSlack, kAngleSlack})
      if (step * std::trunc(Wrap(lambda + e) * (1.0 / step)) != lambda0) steady = false;
  }
  void Moon(double s, double m, bool firstPass) {
    const double step = MoonStep(s, m, firstPass);
    for (double es : {-kAngleSlack, kAngleSlack})
      for (double em : {-kAngleSlack, kAngleSlack})
        if (std::fabs(MoonStep(Wrap(s + es), Wrap(m + em), firstPass) - step) > 3 * kAngleSlack) steady = false;
  }
  void Merge(const SearchTrace& other) {
    if (other.passes > passes) passes = other.passes;
    steady = steady && other.steady;
  }
};

// Moves the instant t1 (whole days) + t2 (the fraction) back by delta days,
// whole and fraction apart, keeping the fraction from going below 0.
void StepBack(double* t1, double* t2, double delta) {
  const double whole = Trunc(delta);
  *t1 -= whole;
  *t2 -= delta - whole;
  if (*t2 < 0) {
    *t1 -= 1;
    *t2 += 1;
  }
}

SolarTerm FindTerm(double d, double step, SearchTrace* trace) {
  double t1 = Trunc(d);
  double t2 = d - t1 - 0.375;
  const double lambda = SolarLongitude(CenturiesAt(t1, t2));
  const double lambda0 = step * Trunc(lambda * (1.0 / step));
  if (trace) trace->Start(lambda, lambda0, step);
  double delta;
  do {
    const double now = SolarLongitude(CenturiesAt(t1, t2));
    if (trace) {
      ++trace->passes;
      trace->Term(now, lambda0);
    }
    delta = TermStep(now, lambda0) * 1.0144444444444445;  // 365.2 / 360
    StepBack(&t1, &t2, delta);
  } while (std::fabs(delta) > kOneSecond);
  return SolarTerm{t1 + t2 + 0.375, lambda0};
}

double FindMoon(double d, SearchTrace* trace) {
  double t1 = Trunc(d);
  double t2 = d - t1 - 0.375;
  double delta;
  int pass = 1;
  do {
    const double t = CenturiesAt(t1, t2);
    const double s = SolarLongitude(t);
    const double m = LunarLongitude(t);
    if (trace) {
      trace->passes = pass;
      trace->Moon(s, m, pass == 1);
    }
    delta = MoonStep(s, m, pass == 1) * 0.08202941388888889;  // 29.530589 / 360
    StepBack(&t1, &t2, delta);
    if (pass == 15 && std::fabs(delta) > kOneSecond) {
      t1 = Trunc(d - 26);
      t2 = 0;
    } else if (pass > 30 && std::fabs(delta) > kOneSecond) {
      t1 = d;
      t2 = 0;
      break;
    }
    ++pass;
  } while (std::fabs(delta) > kOneSecond);
  return t1 + t2 + 0.375;
}

// The months from the quarter term before a day to the fourth new moon
// after it: everything of a day's old date but where the day falls. It
// depends on the quarter term alone, so the days that share one share it.
struct LunarSpan {
  struct Month {
    int32_t number;
    int32_t leap;
    double first;  // the whole day of its new moon
  };
  Month months[5];
  double nextFirst;  // the first day after month 4, found only when a day needs it (-1 until then)
  double m4;
  // Nearest any truncated instant came to a day boundary (days), and what
  // the searches saw.
  double dayMargin;
  SearchTrace trace;
};

struct SpanBuilder {
  SearchTrace* trace;
  double dayMargin = 1e9;
  double Whole(double x) {
    if (trace) {
      const double f = x - std::floor(x);
      const double m = f < 1 - f ? f : 1 - f;
      if (m < dayMargin) dayMargin = m;
    }
    return Trunc(x);
  }
  double Moon(double d) {
    SearchTrace local;
    const double r = FindMoon(d, trace ? &local : nullptr);
    Merge(local);
    return r;
  }
  SolarTerm Term(double d, double step) {
    SearchTrace local;
    const SolarTerm r = FindTerm(d, step, trace ? &local : nullptr);
    Merge(local);
    return r;
  }
  void Merge(const SearchTrace& local) {
    if (trace) trace->Merge(local);
  }
  // The new moon after one at m: 30 days on, or 35 when that found the same one.
  double NextMoon(double m) {
    const double next = Moon(m + 30);
    if (std::fabs(Whole(m) - Whole(next)) <= 26) return Moon(m + 35);
    return next;
  }
};

void BuildSpan(const SolarTerm& c0, LunarSpan* span, SearchTrace* trace) {
  SpanBuilder b{trace};
  SolarTerm c[4];
  c[0] = c0;
  for (int i = 1; i < 4; ++i) c[i] = b.Term(c[i - 1].instant + 32, 30);
  double m[5];
  m[0] = b.Moon(c[0].instant);
  for (int i = 1; i < 5; ++i) m[i] = b.NextMoon(m[i - 1]);
  const double c0Day = b.Whole(c[0].instant);
  if (b.Whole(m[1]) <= c0Day) {
    for (int i = 0; i < 4; ++i) m[i] = m[i + 1];
    m[4] = b.Moon(m[3] + 35);
  } else if (b.Whole(m[0]) > c0Day) {
    for (int i = 4; i >= 1; --i) m[i] = m[i - 1];
    m[0] = b.Moon(m[1] - 27);
  }
  bool leapDue = b.Whole(m[4]) <= b.Whole(c[3].instant);
  LunarSpan::Month* months = span->months;
  int32_t number = static_cast<int32_t>(Trunc(c[0].longitude / 30)) + 2;
  if (number > 12) number -= 12;
  months[0] = {number, 0, b.Whole(m[0])};
  for (int i = 1; i < 5; ++i) {
    // One test per month: a month without a principal term is the leap month.
    if (leapDue && i != 1) {
      const double term = b.Whole(c[i - 1].instant);
      if (term <= b.Whole(m[i - 1]) || term >= b.Whole(m[i])) {
        months[i - 1].number = months[i - 2].number;
        months[i - 1].leap = 1;
        leapDue = false;
      }
    }
    number = months[i - 1].number + 1;
    if (number > 12) number -= 12;
    months[i] = {number, 0, b.Whole(m[i])};
  }
  span->m4 = m[4];
  span->nextFirst = -1;
  span->dayMargin = b.dayMargin;
  if (trace) span->trace = *trace;
}

double NextFirst(LunarSpan* span, SearchTrace* trace) {
  if (span->nextFirst < 0) {
    SpanBuilder b{trace};
    span->nextFirst = b.Whole(b.NextMoon(span->m4));
    if (trace) {
      if (b.dayMargin < span->dayMargin) span->dayMargin = b.dayMargin;
      span->trace.Merge(*trace);
    }
  }
  return span->nextFirst;
}

void DateInSpan(double d, LunarSpan* span, bool keep, LunarDate* out) {
  const double day = Trunc(d);
  int j = -1;
  for (int i = 0; i < 5; ++i) {
    if (span->months[i].first == day) {
      j = i;
      break;
    }
    if (span->months[i].first > day) {
      j = i - 1;
      break;
    }
  }
  if (j < 0) j = span->months[0].first > day ? 0 : 4;  // before the first month (a failed search): month 0
  const LunarSpan::Month& month = span->months[j];
  double next;
  if (j < 4) {
    next = span->months[j + 1].first;
  } else {
    SearchTrace trace;
    next = NextFirst(span, keep ? &trace : nullptr);
  }
  out->leap = month.leap;
  out->month = month.number;
  out->day = static_cast<int32_t>(day - month.first + 1);
  out->monthLength = static_cast<int32_t>(next - month.first);
  CalendarDate g;
  JulianDayToDate(&g, d);
  out->year = g.year;
  if (out->month > 9 && out->month > g.month) out->year -= 1;
  out->rokuyo = RokuyoIndex(out->month, out->day);
}

// The spans kept: a few, for the quarter terms around the days asked about.
struct KeptSpan {
  bool used = false;
  double instant = 0;  // of the quarter term it was built from
  double longitude = 0;
  LunarSpan span;
};
constexpr int kKeptSpans = 4;
KeptSpan keptSpans[kKeptSpans];
int nextKept = 0;

// A span is kept only when every search it made converged well clear of a
// turn and every day it truncated lies well inside its day, so that the
// searches started from another day's quarter term (within a second of this
// one) give the same whole days.
constexpr double kDayMargin = 1e-4;  // days (8.6 s)
constexpr int kMaxSteadyPasses = 11;  // well before a new-moon search starts again

bool IsSteady(const LunarSpan& span) {
  return span.dayMargin >= kDayMargin && span.trace.steady && span.trace.passes <= kMaxSteadyPasses;
}

}  // namespace

double DateToJulianDay(const CalendarDate& date) {
  double y = date.year;
  double m = date.month;
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  double whole = Trunc(365.25 * y) + Trunc(y * 0.0025) - Trunc(y * 0.01) + Trunc(30.59 * (m - 2)) + 1721088 + date.day;
  return whole + date.hour / 24.0 + date.minute / 1440.0 + date.second / 86400.0 + date.millisecond / 86400000.0;
}

void JulianDayToDate(CalendarDate* date, double j) {
  double a = Trunc(j + 68570);
  const double b = Trunc(a * (1.0 / 36524.25));
  a = a - Trunc(36524.25 * b + 0.75);
  const double c = Trunc((a + 1) * 0.002737907006988508);
  a = a - Trunc(365.25 * c) + 31;
  const double e = Trunc(a * 0.032690421706440015);
  const double f = Trunc(e * (1.0 / 11));
  int64_t day = static_cast<int64_t>(a - Trunc(30.59 * e));
  const int64_t month = static_cast<int64_t>(e - 12 * f + 2);
  const int64_t year = static_cast<int64_t>(100 * (b - 49) + c + f);
  if (month == 2 && day > 28) day = (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
  int64_t ms = static_cast<int64_t>((j - Trunc(j)) * 86400000.0);
  const int64_t hour = ms / 3600000;
  ms -= hour * 3600000;
  const int64_t minute = ms / 60000;
  ms -= minute * 60000;
  const int64_t second = ms / 1000;
  ms -= second * 1000;
  date->year = static_cast<uint16_t>(year);
  date->month = static_cast<uint16_t>(month);
  date->day = static_cast<uint16_t>(day);
  date->hour = static_cast<uint16_t>(hour);
  date->minute = static_cast<uint16_t>(minute);
  date->second = static_cast<uint16_t>(second);
  date->millisecond = static_cast<uint16_t>(ms);
}

double NormalizeAngle(double x) {
  if (x >= 0) return x - 360 * Trunc(x * (1.0 / 360));
  const double a = -x;
  return 360 - (a - 360 * Trunc(a * (1.0 / 360)));
}

double SolarLongitude(double t) {
  double s = SumTerms(kSunTerms, t);
  const double q = CosDegrees(NormalizeAngle(35999.05 * t + 267.52));
  s = s - 0.0048 * t * q + 1.9147 * q;
  return NormalizeAngle(s + NormalizeAngle(NormalizeAngle(36000.7695 * t) + 280.4659));
}

double LunarLongitude(double t) {
  const double s = SumTerms(kMoonTerms, t);
  return NormalizeAngle(s + NormalizeAngle(NormalizeAngle(481267.8809 * t) + 218.3162));
}

SolarTerm FindQuarterTerm(double d) { return FindTerm(d, 90, nullptr); }
SolarTerm FindPrincipalTerm(double d) { return FindTerm(d, 30, nullptr); }
double FindNewMoon(double d) { return FindMoon(d, nullptr); }

void LunarDateFromDateUncached(double d, LunarDate* out) {
  LunarSpan span;
  BuildSpan(FindQuarterTerm(d), &span, nullptr);
  DateInSpan(d, &span, false, out);
}

void LunarDateFromDate(double d, LunarDate* out) {
  // The quarter term a day's search finds is told by the sun's longitude at
  // the day: the term below it, within 100 days before the day.
  const double t1 = Trunc(d);
  const double lambda = SolarLongitude(CenturiesAt(t1, d - t1 - 0.375));
  const double lambda0 = 90 * Trunc(lambda * (1.0 / 90));
  for (KeptSpan& k : keptSpans) {
    if (k.used && k.longitude == lambda0 && d >= k.instant - 1 && d < k.instant + 100) {
      DateInSpan(d, &k.span, true, out);
      if (IsSteady(k.span)) return;
      // Its last month's end made it unsteady: from now on it is not kept.
      k.used = false;
      LunarDateFromDateUncached(d, out);
      return;
    }
  }
  const SolarTerm c0 = FindQuarterTerm(d);
  KeptSpan& k = keptSpans[nextKept];
  SearchTrace trace;
  BuildSpan(c0, &k.span, &trace);
  DateInSpan(d, &k.span, true, out);
  k.used = IsSteady(k.span);
  if (k.used) {
    k.instant = c0.instant;
    k.longitude = c0.longitude;
    nextKept = (nextKept + 1) % kKeptSpans;
  }
}

void ClearLunarCache() {
  for (KeptSpan& k : keptSpans) k.used = false;
  nextKept = 0;
}

int RokuyoIndex(int64_t month, int64_t day) {
  const int64_t r = (month + day - 2) % 6;
  return static_cast<int>(r < 0 ? r + 6 : r);
}

int IsSolarTermDay(double d, double angle) {
  const double day = Trunc(d);
  const double l1 = SolarLongitude((day - kJ2000) / kCentury + 3.4223134839151265e-06);
  const double l2 = SolarLongitude((day + 1 - kJ2000) / kCentury + 3.4223134839151265e-06);
  const double a = NormalizeAngle(angle);
  if (l1 <= l2) return (l1 <= a && a < l2) ? 1 : 0;
  return (a >= l1 || a < l2) ? 1 : 0;
}
