#include "platform/dos/trig.h"

#include <cmath>

namespace kalvex::trig {

namespace {

// A value hi + lo with |lo| <= ulp(hi) / 2.
struct DD {
  double hi;
  double lo;
};

// hi + lo == a + b exactly.
[[gnu::always_inline]] inline DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  return {s, err};
}

// Valid when |a| >= |b| or a == 0.
[[gnu::always_inline]] inline DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Splits a into two halves of 26 bits each (Dekker), for an exact product
// without a fused multiply-add.
[[gnu::always_inline]] inline void split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}

// hi + lo == a * b exactly (no overflow in the range used here), with a
// already split.
[[gnu::always_inline]] inline DD two_prod_split(double a, double ah, double al, double b) {
  const double p = a * b;
  double bh, bl;
  split(b, bh, bl);
  const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, err};
}

// hi + lo == a * b exactly (no overflow in the range used here).
[[gnu::always_inline]] inline DD two_prod(double a, double b) {
  double ah, al;
  split(a, ah, al);
  return two_prod_split(a, ah, al, b);
}

[[gnu::always_inline]] inline DD add(DD a, DD b) {
  const DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  DD r = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(r.hi, r.lo + t.lo);
}

[[gnu::always_inline]] inline DD mul(DD a, DD b) {
  const DD p = two_prod(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// pi/2 as four parts: the first two have 33 significant bits, so that k times
// either is exact for |k| < 2^20; together about 175 bits.
constexpr double kPio2[4] = {0x1.921fb544p+0, 0x1.0b4611a6p-34, 0x1.3198a2e037073p-69,
                             0x1.129024e088a68p-123};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// 1/n! for n = 2..27, each as hi + lo (106 bits).
constexpr DD kInvFact[26] = {
    {0x1p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
};
// The coefficient (-1)^j / n! of the term r^n, n = 2j or 2j + 1.
DD coef(int n) {
  const DD c = kInvFact[n - 2];
  return (n / 2) % 2 == 0 ? c : DD{-c.hi, -c.lo};
}

// sum over n = first, first + 2, ... of coef(n) r2^((n - first) / 2): the
// terms from n = 15 on are below 2^-40 of the sum and are summed in plain
// doubles, the others in double-double.
DD series(DD r2, int first, int last) {
  double tail = coef(last).hi;
  int n = last - 2;
  for (; n >= 15; n -= 2) tail = coef(n).hi + r2.hi * tail;
  DD acc{tail, 0};
  for (; n >= first; n -= 2) acc = add(coef(n), mul(r2, acc));
  return acc;
}

// sin r and cos r for |r| <= about pi/4, to about 2^-105.
DD sin_series(DD r) {
  const DD r2 = mul(r, r);
  return mul(r, add(DD{1, 0}, mul(r2, series(r2, 3, 27))));
}

DD cos_series(DD r) {
  const DD r2 = mul(r, r);
  return add(DD{1, 0}, mul(r2, series(r2, 2, 26)));
}

// x = k * pi/2 + r with |r| <= about pi/4; returns k mod 4. Exact to about
// 2^-100 of r for |x| < 2^20; beyond that still the same on every machine,
// only less accurate.
int reduce(double x, DD& r) {
  // Rounds to the nearest integer (halves to even) for |x| < 2^51; beyond
  // that the argument is meaningless anyway and any k serves.
  constexpr double kRound = 0x1.8p52;
  const double k = (x * kTwoOverPi + kRound) - kRound;
  // x - k*P1 and k*P2 are exact in this range and k*P3 is formed exactly;
  // the low words, all below 2^-50 of the value, are summed in one double.
  DD t = two_sum(x - k * kPio2[0], -(k * kPio2[1]));
  const DD p3 = two_prod(k, kPio2[2]);
  const DD t3 = two_sum(t.hi, -p3.hi);
  t = fast_two_sum(t3.hi, t3.lo + (t.lo - (p3.lo + k * kPio2[3])));
  r = t;
  if (!(std::fabs(k) < 0x1p62)) return 0;
  return static_cast<int>(static_cast<long long>(k) & 3);
}

// sin and cos of i/64 for i = 0..51, each as hi + lo: the fast path
// expands around the nearest of these.
struct SinCos {
  DD s;
  DD c;
};
// clang-format off
constexpr SinCos kGrid[52] = {
    {{0x0.0p+0, 0x0.0p+0}, {0x1.0000000000000p+0, 0x0.0p+0}},  // 0
    {{0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63}, {0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55}},  // 1
    {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60}, {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},  // 2
    {{0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59}, {0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56}},  // 3
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},  // 4
    {{0x1.3facb12d1755bp-4, -0x1.921915299468bp-58}, {0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57}},  // 5
    {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60}, {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},  // 6
    {{0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58}, {0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57}},  // 7
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},  // 8
    {{0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57}, {0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58}},  // 9
    {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57}, {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},  // 10
    {{0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57}, {0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55}},  // 11
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},  // 12
    {{0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58}, {0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57}},  // 13
    {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57}, {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},  // 14
    {{0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57}, {0x1.f20073086649fp-1, 0x1.b940416c1984bp-56}},  // 15
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},  // 16
    {{0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56}, {0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59}},  // 17
    {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56}, {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},  // 18
    {{0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57}, {0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55}},  // 19
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55}},  // 20
    {{0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56}, {0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55}},  // 21
    {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57}, {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},  // 22
    {{0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56}, {0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55}},  // 23
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},  // 24
    {{0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56}, {0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55}},  // 25
    {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56}, {0x1.d653f073e4040p-1, -0x1.76236434bec37p-55}},  // 26
    {{0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58}, {0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56}},  // 27
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},  // 28
    {{0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57}, {0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57}},  // 29
    {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57}, {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},  // 30
    {{0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56}, {0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57}},  // 31
    {{0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d50p-1, -0x1.892111312e828p-55}},  // 32
    {{0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58}, {0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56}},  // 33
    {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55}, {0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58}},  // 34
    {{0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55}, {0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58}},  // 35
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},  // 36
    {{0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57}, {0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55}},  // 37
    {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56}, {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},  // 38
    {{0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56}, {0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55}},  // 39
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},  // 40
    {{0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55}, {0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55}},  // 41
    {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56}, {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},  // 42
    {{0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58}, {0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56}},  // 43
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55}},  // 44
    {{0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61}, {0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56}},  // 45
    {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55}, {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},  // 46
    {{0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58}, {0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57}},  // 47
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},  // 48
    {{0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55}, {0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55}},  // 49
    {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55}, {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},  // 50
    {{0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56}, {0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58}},  // 51
};
// clang-format on

// A fast evaluation of sin r and cos r for |r| <= about pi/4, each as
// hi + lo with an error below 2^-60 of the result: r = i/64 + d with
// |d| <= 1/128, and sin(a + d) = sin a + cos a * d + sin a (cos d - 1)
// + cos a (sin d - d), cos likewise. The leading terms are summed exactly,
// the small ones in plain doubles.
void fast_series(DD r, DD& sin_r, DD& cos_r) {
  constexpr double kRound = 0x1.8p52;
  const double fi = (r.hi * 64 + kRound) - kRound;
  const int i = static_cast<int>(fi);
  const DD d = two_sum(r.hi - fi / 64, r.lo);  // r.hi - i/64 is exact
  const SinCos& g = kGrid[i < 0 ? -i : i];
  const DD sa = i < 0 ? DD{-g.s.hi, -g.s.lo} : g.s;
  const DD ca = g.c;
  const double d2 = d.hi * d.hi;
  const double sm1 = d.hi * (d2 * (-1.0 / 6 + d2 * (1.0 / 120 - d2 / 5040)));  // sin d - d
  const double cm1 = d2 * (-0.5 + d2 * (1.0 / 24 - d2 / 720));                 // cos d - 1
  double dh, dl;
  split(d.hi, dh, dl);
  {
    const DD p = two_prod_split(d.hi, dh, dl, ca.hi);
    const DD s = two_sum(sa.hi, p.hi);
    const double small = ((ca.hi * sm1 + sa.hi * cm1) + (ca.hi * d.lo + ca.lo * d.hi)) + (p.lo + sa.lo);
    sin_r = fast_two_sum(s.hi, s.lo + small);
  }
  {
    const DD p = two_prod_split(d.hi, dh, dl, sa.hi);
    const DD s = two_sum(ca.hi, -p.hi);
    const double small = ((ca.hi * cm1 - sa.hi * sm1) - (sa.hi * d.lo + sa.lo * d.hi)) + (ca.lo - p.lo);
    cos_r = fast_two_sum(s.hi, s.lo + small);
  }
}

// v rounded to nearest when its error bound (below `within` of it) cannot
// move the rounding.
bool rounds_surely(DD v, double& out, double within = 0x1p-60) {
  const double bound = std::fabs(v.hi) * within;
  out = v.hi + (v.lo + bound);
  return out == v.hi + (v.lo - bound);
}

// The quadrant reduction shared by both paths: x = k pi/2 + r, and sin or cos
// of x is plus or minus sin or cos of r.
struct Reduced {
  DD r;
  bool odd;     // cos r instead of sin r: sin(r + pi/2) = cos r
  bool negate;  // sin(r + pi) = -sin r
};
Reduced with_quadrant(const DD& r, int q, bool want_sin) {
  if (!want_sin) q = (q + 1) & 3;  // cos x = sin(x + pi/2)
  return {r, (q & 1) != 0, q >= 2};
}
Reduced reduce_for(double x, bool want_sin) {
  DD r{};
  const int q = reduce(x, r);
  return with_quadrant(r, q, want_sin);
}

double by_series(const Reduced& red) {
  const DD v = red.odd ? cos_series(red.r) : sin_series(red.r);
  const double exact = v.hi + v.lo;
  return red.negate ? -exact : exact;
}

// sin x or cos x from the fast values of sin r and cos r, or from the series
// when the fast one may round the wrong way.
double pick(const Reduced& red, const DD& sin_r, const DD& cos_r) {
  double v = 0;
  if (!rounds_surely(red.odd ? cos_r : sin_r, v)) return by_series(red);
  return red.negate ? -v : v;
}

// The game takes the cosine and then the sine of the same angle: both are
// computed at the first call and the second is served from here. (A value
// depends on the argument only, so this changes no result.)
struct Last {
  double x = 0;  // 0 never matches: zero is handled before
  double sin = 0;
  double cos = 0;
};
thread_local Last g_last;

// sin and cos of i pi/128 for i = 0..63, each as hi + lo with hi of at
// most 26 significant bits, so that hi times a 26-bit half of a double is
// exact: the near path below forms its leading products without a split.
// The other three quarters of the circle follow by symmetry.
struct Eighth {
  double s[2];  // sin: hi, lo
  double c[2];  // cos: hi, lo
};
// clang-format off
constexpr Eighth kCircle[64] = {
    {{0x0.0p+0, 0x0.0p+0}, {0x1.0000000000000p+0, 0x0.0p+0}},  // 0
    {{0x1.92155f8000000p-6, -0x1.7266081b1d631p-36}, {0x1.ffd8860000000p-1, 0x1.099a19765595dp-30}},  // 1
    {{0x1.91f65f0000000p-5, 0x1.0dd813e6ed42fp-33}, {0x1.ff621e0000000p-1, 0x1.bcb6bef1d421fp-28}},  // 2
    {{0x1.2d52090000000p-4, 0x1.670cfae65f775p-31}, {0x1.fe9cdb0000000p-1, -0x1.7f3be2f56f099p-28}},  // 3
    {{0x1.917a6c0000000p-4, -0x1.eb25ea0f138c7p-31}, {0x1.fd88da0000000p-1, 0x1.e89292cf04139p-28}},  // 4
    {{0x1.f564e58000000p-4, -0x1.568cf1cbb1f72p-32}, {0x1.fc26470000000p-1, 0x1.c33fa68f64334p-30}},  // 5
    {{0x1.2c81070000000p-3, -0x1.719ec5dd9ffebp-31}, {0x1.fa75580000000p-1, -0x1.eeb5d2bd05465p-30}},  // 6
    {{0x1.5e21448000000p-3, -0x1.ba601cd59c011p-30}, {0x1.f8764f8000000p-1, 0x1.38a5d49ab2567p-28}},  // 7
    {{0x1.8f8b840000000p-3, -0x1.cb2cfaa4da337p-30}, {0x1.f6297d0000000p-1, -0x1.1469faa77a357p-34}},  // 8
    {{0x1.c0b8268000000p-3, 0x1.3f27b17e50ebcp-30}, {0x1.f38f3b0000000p-1, -0x1.cd8d3b9d7bafbp-28}},  // 9
    {{0x1.f19f978000000p-3, 0x1.90af8d57a4222p-30}, {0x1.f0a7ef8000000p-1, 0x1.c9186b952c7aep-28}},  // 10
    {{0x1.111d260000000p-2, 0x1.58fb3bb049841p-29}, {0x1.ed740e8000000p-1, -0x1.2f6d3985f4e1cp-30}},  // 11
    {{0x1.2940630000000p-2, -0x1.2a60fa574a369p-30}, {0x1.e9f4158000000p-1, -0x1.39d225a27d387p-29}},  // 12
    {{0x1.4135c98000000p-2, -0x1.f44cff5e6d077p-29}, {0x1.e6288f0000000p-1, -0x1.db8f7708b5ab8p-28}},  // 13
    {{0x1.58f9a78000000p-2, -0x1.2a701180f7ee0p-29}, {0x1.e212108000000p-1, -0x1.84bc8da0298eep-28}},  // 14
    {{0x1.7088530000000p-2, 0x1.f48b3d5da7310p-31}, {0x1.ddb13b8000000p-1, -0x1.333dc39f0f20ep-29}},  // 15
    {{0x1.87de2a8000000p-2, -0x1.51569d2e59dbap-30}, {0x1.d906bd0000000p-1, -0x1.9ae573aea067cp-30}},  // 16
    {{0x1.9ef7940000000p-2, 0x1.d476c516da813p-29}, {0x1.d4134d0000000p-1, 0x1.4dc939ac42b5bp-29}},  // 17
    {{0x1.b5d1008000000p-2, 0x1.e15cc02b66c59p-30}, {0x1.ced7af8000000p-1, -0x1.e19c46879edafp-28}},  // 18
    {{0x1.cc66e98000000p-2, 0x1.31c45e16850e6p-30}, {0x1.c954b20000000p-1, 0x1.3411f4f68244fp-29}},  // 19
    {{0x1.e2b5d38000000p-2, 0x1.bd8ec78362475p-36}, {0x1.c38b2f0000000p-1, 0x1.80bdb0d23e9d1p-29}},  // 20
    {{0x1.f8ba4d8000000p-2, 0x1.fc4d5cfda27c0p-29}, {0x1.bd7c0b0000000p-1, -0x1.c8356b304b4e6p-28}},  // 21
    {{0x1.0738798000000p-1, 0x1.22ffed9697fafp-29}, {0x1.b728348000000p-1, -0x1.7348e1378d3e6p-28}},  // 22
    {{0x1.11eb358000000p-1, -0x1.f25a6ebde476dp-28}, {0x1.b090a58000000p-1, 0x1.501ff9b649740p-33}},  // 23
    {{0x1.1c73b38000000p-1, 0x1.ae68c86c9774ap-29}, {0x1.a9b6628000000p-1, 0x1.0ea1a3033ec62p-29}},  // 24
    {{0x1.26d0550000000p-1, -0x1.917690abb4e88p-28}, {0x1.a29a7a0000000p-1, 0x1.189e0776ba27fp-31}},  // 25
    {{0x1.30ff800000000p-1, -0x1.8f47e58f7e631p-28}, {0x1.9b3e048000000p-1, -0x1.8f17e98771434p-34}},  // 26
    {{0x1.3affa28000000p-1, 0x1.2050b93c7c4bcp-29}, {0x1.93a2248000000p-1, 0x1.9263fb4f5066ap-29}},  // 27
    {{0x1.44cf328000000p-1, -0x1.7b7114f3fc4afp-28}, {0x1.8bc8068000000p-1, 0x1.8a8ba05a743dap-28}},  // 28
    {{0x1.4e6cab8000000p-1, 0x1.f1f2f489e149fp-28}, {0x1.83b0e08000000p-1, 0x1.ffcbb6e90bdf0p-28}},  // 29
    {{0x1.57d6938000000p-1, -0x1.b989b02eae413p-28}, {0x1.7b5df20000000p-1, 0x1.3557d76f0ac85p-28}},  // 30
    {{0x1.610b758000000p-1, -0x1.7169909251b35p-28}, {0x1.72d0838000000p-1, -0x1.00069bcac43c4p-33}},  // 31
    {{0x1.6a09e68000000p-1, -0x1.80c4336f74d05p-29}, {0x1.6a09e68000000p-1, -0x1.80c4336f74d05p-29}},  // 32
    {{0x1.72d0838000000p-1, -0x1.00069bcac43c4p-33}, {0x1.610b758000000p-1, -0x1.7169909251b35p-28}},  // 33
    {{0x1.7b5df20000000p-1, 0x1.3557d76f0ac85p-28}, {0x1.57d6938000000p-1, -0x1.b989b02eae413p-28}},  // 34
    {{0x1.83b0e08000000p-1, 0x1.ffcbb6e90bdf0p-28}, {0x1.4e6cab8000000p-1, 0x1.f1f2f489e149fp-28}},  // 35
    {{0x1.8bc8068000000p-1, 0x1.8a8ba05a743dap-28}, {0x1.44cf328000000p-1, -0x1.7b7114f3fc4afp-28}},  // 36
    {{0x1.93a2248000000p-1, 0x1.9263fb4f5066ap-29}, {0x1.3affa28000000p-1, 0x1.2050b93c7c4bcp-29}},  // 37
    {{0x1.9b3e048000000p-1, -0x1.8f17e98771434p-34}, {0x1.30ff800000000p-1, -0x1.8f47e58f7e631p-28}},  // 38
    {{0x1.a29a7a0000000p-1, 0x1.189e0776ba27fp-31}, {0x1.26d0550000000p-1, -0x1.917690abb4e88p-28}},  // 39
    {{0x1.a9b6628000000p-1, 0x1.0ea1a3033ec62p-29}, {0x1.1c73b38000000p-1, 0x1.ae68c86c9774ap-29}},  // 40
    {{0x1.b090a58000000p-1, 0x1.501ff9b649740p-33}, {0x1.11eb358000000p-1, -0x1.f25a6ebde476dp-28}},  // 41
    {{0x1.b728348000000p-1, -0x1.7348e1378d3e6p-28}, {0x1.0738798000000p-1, 0x1.22ffed9697fafp-29}},  // 42
    {{0x1.bd7c0b0000000p-1, -0x1.c8356b304b4e6p-28}, {0x1.f8ba4d8000000p-2, 0x1.fc4d5cfda27c0p-29}},  // 43
    {{0x1.c38b2f0000000p-1, 0x1.80bdb0d23e9d1p-29}, {0x1.e2b5d38000000p-2, 0x1.bd8ec78362475p-36}},  // 44
    {{0x1.c954b20000000p-1, 0x1.3411f4f68244fp-29}, {0x1.cc66e98000000p-2, 0x1.31c45e16850e6p-30}},  // 45
    {{0x1.ced7af8000000p-1, -0x1.e19c46879edafp-28}, {0x1.b5d1008000000p-2, 0x1.e15cc02b66c59p-30}},  // 46
    {{0x1.d4134d0000000p-1, 0x1.4dc939ac42b5bp-29}, {0x1.9ef7940000000p-2, 0x1.d476c516da813p-29}},  // 47
    {{0x1.d906bd0000000p-1, -0x1.9ae573aea067cp-30}, {0x1.87de2a8000000p-2, -0x1.51569d2e59dbap-30}},  // 48
    {{0x1.ddb13b8000000p-1, -0x1.333dc39f0f20ep-29}, {0x1.7088530000000p-2, 0x1.f48b3d5da7310p-31}},  // 49
    {{0x1.e212108000000p-1, -0x1.84bc8da0298eep-28}, {0x1.58f9a78000000p-2, -0x1.2a701180f7ee0p-29}},  // 50
    {{0x1.e6288f0000000p-1, -0x1.db8f7708b5ab8p-28}, {0x1.4135c98000000p-2, -0x1.f44cff5e6d077p-29}},  // 51
    {{0x1.e9f4158000000p-1, -0x1.39d225a27d387p-29}, {0x1.2940630000000p-2, -0x1.2a60fa574a369p-30}},  // 52
    {{0x1.ed740e8000000p-1, -0x1.2f6d3985f4e1cp-30}, {0x1.111d260000000p-2, 0x1.58fb3bb049841p-29}},  // 53
    {{0x1.f0a7ef8000000p-1, 0x1.c9186b952c7aep-28}, {0x1.f19f978000000p-3, 0x1.90af8d57a4222p-30}},  // 54
    {{0x1.f38f3b0000000p-1, -0x1.cd8d3b9d7bafbp-28}, {0x1.c0b8268000000p-3, 0x1.3f27b17e50ebcp-30}},  // 55
    {{0x1.f6297d0000000p-1, -0x1.1469faa77a357p-34}, {0x1.8f8b840000000p-3, -0x1.cb2cfaa4da337p-30}},  // 56
    {{0x1.f8764f8000000p-1, 0x1.38a5d49ab2567p-28}, {0x1.5e21448000000p-3, -0x1.ba601cd59c011p-30}},  // 57
    {{0x1.fa75580000000p-1, -0x1.eeb5d2bd05465p-30}, {0x1.2c81070000000p-3, -0x1.719ec5dd9ffebp-31}},  // 58
    {{0x1.fc26470000000p-1, 0x1.c33fa68f64334p-30}, {0x1.f564e58000000p-4, -0x1.568cf1cbb1f72p-32}},  // 59
    {{0x1.fd88da0000000p-1, 0x1.e89292cf04139p-28}, {0x1.917a6c0000000p-4, -0x1.eb25ea0f138c7p-31}},  // 60
    {{0x1.fe9cdb0000000p-1, -0x1.7f3be2f56f099p-28}, {0x1.2d52090000000p-4, 0x1.670cfae65f775p-31}},  // 61
    {{0x1.ff621e0000000p-1, 0x1.bcb6bef1d421fp-28}, {0x1.91f65f0000000p-5, 0x1.0dd813e6ed42fp-33}},  // 62
    {{0x1.ffd8860000000p-1, 0x1.099a19765595dp-30}, {0x1.92155f8000000p-6, -0x1.7266081b1d631p-36}},  // 63
};
// clang-format on

// pi/128 in four parts: the first three of 33 significant bits, so that n
// times each is exact for |n| < 2^20; together about 150 bits.
constexpr double kPio128[4] = {0x1.921fb54400000p-6, 0x1.0b4611a600000p-40, 0x1.3198a2e000000p-75,
                               0x1.b839a252049c1p-110};
constexpr double k128OverPi = 0x1.45f306dc9c883p+5;

// The near path: for 2^-20 <= |x| < 2^14, x = n pi/128 + r with |r| <= about
// pi/256, and
//   sin x = S cos r + C sin r,  cos x = C cos r - S sin r,
// S and C the sine and cosine of n pi/128 from kCircle. The leading sums
// S + C r_hi are formed exactly (26-bit table halves times the halves of
// r_hi), the rest in plain doubles: the error stays below 2^-62 of the
// result (|S| <= 2 |sin x| when n is not a multiple of 128, and then both
// are exact), so a bound of 2^-61 in rounds_surely holds with room; the
// tighter the bound, the fewer values fall back to the slow series, which
// costs ten fast ones.
// Returns false when x is outside that range or r is so small that its
// relative accuracy matters (x next to a multiple of pi/2): then the general
// path decides.
constexpr double kNearWithin = 0x1p-61;
bool near_path(double x, double& sin_x, double& cos_x) {
  const double ax = std::fabs(x);
  if (!(ax >= 0x1p-20 && ax < 0x1p14)) return false;
  constexpr double kRound = 0x1.8p52;
  const double n = (x * k128OverPi + kRound) - kRound;
  // x - n P1, n P2 and n P3 are exact; the sums exact up to the last word.
  const DD a = two_sum(x - n * kPio128[0], -(n * kPio128[1]));
  const DD b = two_sum(a.hi, -(n * kPio128[2]));
  const DD r = fast_two_sum(b.hi, b.lo + (a.lo - n * kPio128[3]));
  if (std::fabs(r.hi) < 0x1p-24) return false;

  const auto j = static_cast<unsigned>(static_cast<long long>(n)) & 255;
  // Quadrant q turns (sin, cos) of the eighth into (cos, -sin), (-sin, -cos)
  // or (-cos, sin).
  const unsigned q = j >> 6;
  const Eighth& e = kCircle[j & 63];
  const unsigned swap = q & 1;
  const double sign_s = (q & 2) != 0 ? -1.0 : 1.0;
  const double sign_c = ((q ^ (q >> 1)) & 1) != 0 ? -1.0 : 1.0;
  const double* sp = swap != 0 ? e.c : e.s;
  const double* cp = swap != 0 ? e.s : e.c;
  const double sh = sign_s * sp[0], sl = sign_s * sp[1];
  const double ch = sign_c * cp[0], cl = sign_c * cp[1];

  double rh, rl;  // r.hi in two halves of 26 bits
  split(r.hi, rh, rl);
  // The small terms start from b.hi, ready before r (which it matches to
  // an ulp), and take the rest of r to first order. Multiplications by
  // rounded coefficients rather than divisions, which are slow.
  const double r1 = b.hi;
  const double r2 = r1 * r1;
  const double sm1 = r1 * r2 * (-1.0 / 6 + r2 * (1.0 / 120 - r2 * (1.0 / 5040)));  // sin r - r
  const double cm1 = r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320)))) -
                     r1 * ((r.hi - r1) + r.lo);  // cos r - 1
  const double sf = sh + sl, cf = ch + cl;

  const DD us = two_sum(sh, ch * rh);
  const double vs = sf * cm1 + (cf * sm1 + (sl + (ch * rl + (cl * r.hi + ch * r.lo))));
  const DD uc = two_sum(ch, -(sh * rh));
  const double vc = cf * cm1 - (sf * sm1 + (-cl + (sh * rl + (sl * r.hi + sh * r.lo))));
  return rounds_surely(fast_two_sum(us.hi, us.lo + vs), sin_x, kNearWithin) &&
         rounds_surely(fast_two_sum(uc.hi, uc.lo + vc), cos_x, kNearWithin);
}

// sin and cos at x, rounded to nearest.
const Last& both(double x) {
  if (x == g_last.x) return g_last;
  if (near_path(x, g_last.sin, g_last.cos)) {
    g_last.x = x;
    return g_last;
  }
  DD r{};
  const int q = reduce(x, r);
  DD sin_r{}, cos_r{};
  fast_series(r, sin_r, cos_r);
  g_last.sin = pick(with_quadrant(r, q, true), sin_r, cos_r);
  g_last.cos = pick(with_quadrant(r, q, false), sin_r, cos_r);
  g_last.x = x;
  return g_last;
}

double eval_by_series(double x, bool want_sin) {
  if (!std::isfinite(x)) return x - x;
  if (x == 0) return want_sin ? x : 1.0;
  return by_series(reduce_for(x, want_sin));
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return x - x;  // NaN
  if (x == 0) return x;
  return both(x).sin;
}
double cos(double x) {
  if (!std::isfinite(x)) return x - x;
  if (x == 0) return 1.0;
  return both(x).cos;
}
double sin_by_series(double x) { return eval_by_series(x, true); }
double cos_by_series(double x) { return eval_by_series(x, false); }

}  // namespace kalvex::trig
