#include "platform/dos/trig.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

// Two doubles side by side: the float path works out a sine and a cosine
// with the same operations, one in each lane. Each lane's arithmetic is the
// IEEE operation on that lane, with or without vector instructions.
using V2 = double __attribute__((vector_size(16)));
using M2 = std::int64_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline V2 load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline V2 both_lanes(double a) { return V2{a, a}; }
[[gnu::always_inline]] inline V2 swapped(V2 v) { return __builtin_shufflevector(v, v, 1, 0); }

// sin and cos of k pi/512 for k = 0..255, each as hi + lo with hi of at most
// 18 significant bits, so that hi times a reduced argument of 35 bits is
// exact; hi + lo holds the value to within 2^-72 of it.
struct alignas(32) Entry {
  double hi[2];  // sin, cos
  double lo[2];
};
// clang-format off
constexpr Entry kTable[256] = {
    {{0x0.0p+0, 0x1.0000000000000p+0}, {0x0.0p+0, 0x0.0p+0}},  // 0
    {{0x1.921f000000000p-8, 0x1.fffd800000000p-1}, {0x1.fcce00e23572dp-29, 0x1.0b1d15249ace4p-22}},  // 1
    {{0x1.921d000000000p-7, 0x1.fff6000000000p-1}, {0x1.fcdec784661e4p-27, 0x1.0b4dc96dabbb4p-20}},  // 2
    {{0x1.2d93800000000p-6, 0x1.ffea000000000p-1}, {-0x1.441cf102c940ep-26, -0x1.a5da572f6a4bdp-20}},  // 3
    {{0x1.9215800000000p-6, 0x1.ffd8800000000p-1}, {-0x1.042e4cc10363bp-25, 0x1.82133432ecab3p-23}},  // 4
    {{0x1.f693800000000p-6, 0x1.ffc2800000000p-1}, {-0x1.9c5c61fe027fdp-27, -0x1.71071603e8583p-20}},  // 5
    {{0x1.2d86800000000p-5, 0x1.ffa7000000000p-1}, {-0x1.4535d51974bc8p-24, 0x1.77ff7bae4e966p-20}},  // 6
    {{0x1.5fc0000000000p-5, 0x1.ff87000000000p-1}, {0x1.a5219a86d1335p-26, 0x1.dadb81df31639p-21}},  // 7
    {{0x1.91f6800000000p-5, 0x1.ff62000000000p-1}, {-0x1.077913f60c896p-24, 0x1.e3796d7de3a84p-21}},  // 8
    {{0x1.c429000000000p-5, 0x1.ff38000000000p-1}, {-0x1.769f940e989bcp-24, 0x1.87c6abade6a1ep-20}},  // 9
    {{0x1.f657000000000p-5, 0x1.ff09800000000p-1}, {-0x1.8607df2012e1fp-25, -0x1.4d38c7295fcaep-20}},  // 10
    {{0x1.1440000000000p-4, 0x1.fed5800000000p-1}, {0x1.34d709b2804efp-24, 0x1.d96ce7878646ep-22}},  // 11
    {{0x1.2d52000000000p-4, 0x1.fe9d000000000p-1}, {0x1.259c33eb997dep-25, -0x1.297f3be2f56f1p-20}},  // 12
    {{0x1.4661000000000p-4, 0x1.fe5f000000000p-1}, {0x1.79272095ad3bep-24, 0x1.d7971ca036428p-20}},  // 13
    {{0x1.5f6d000000000p-4, 0x1.fe1c800000000p-1}, {0x1.535483182ff75p-29, 0x1.7e5ead848d11fp-20}},  // 14
    {{0x1.7875800000000p-4, 0x1.fdd5000000000p-1}, {0x1.a9756c855f759p-26, 0x1.cff8fa2ae54ecp-20}},  // 15
    {{0x1.917a800000000p-4, 0x1.fd89000000000p-1}, {-0x1.43d64bd41e272p-24, -0x1.2e176d6d30fbfp-20}},  // 16
    {{0x1.aa7b800000000p-4, 0x1.fd37800000000p-1}, {-0x1.b76d47f90d633p-25, 0x1.14220b8454ba7p-21}},  // 17
    {{0x1.c378800000000p-4, 0x1.fce1800000000p-1}, {-0x1.1c309e95853cep-23, -0x1.01492cc295dd7p-20}},  // 18
    {{0x1.dc71000000000p-4, 0x1.fc86800000000p-1}, {-0x1.34516036ed026p-24, -0x1.c980a46f59d78p-20}},  // 19
    {{0x1.f565000000000p-4, 0x1.fc26800000000p-1}, {-0x1.a9568cf1cbb1fp-24, -0x1.c78f30165c26fp-20}},  // 20
    {{0x1.072a000000000p-3, 0x1.fbc1800000000p-1}, {0x1.1eea0c748ced9p-25, -0x1.e81bbe7a0563bp-21}},  // 21
    {{0x1.139f000000000p-3, 0x1.fb57800000000p-1}, {0x1.9db5eaed56e5ep-24, 0x1.7195d741237f6p-21}},  // 22
    {{0x1.2011800000000p-3, 0x1.fae9000000000p-1}, {-0x1.2b138431490b2p-23, -0x1.71b930452753dp-21}},  // 23
    {{0x1.2c81000000000p-3, 0x1.fa75800000000p-1}, {0x1.ba3984e889800p-25, -0x1.407bad74af415p-20}},  // 24
    {{0x1.38ed800000000p-3, 0x1.f9fd000000000p-1}, {0x1.d866c689dcce8p-22, -0x1.aa524d37c1abfp-21}},  // 25
    {{0x1.4557800000000p-3, 0x1.f97f800000000p-1}, {-0x1.4ed6c1a6250b4p-23, 0x1.24c9099a87548p-21}},  // 26
    {{0x1.51be000000000p-3, 0x1.f8fd800000000p-1}, {-0x1.e9a0e83819f99p-25, -0x1.0028df1298cfdp-20}},  // 27
    {{0x1.5e21800000000p-3, 0x1.f876800000000p-1}, {-0x1.ddba601cd59c0p-22, -0x1.82c75a2b654dbp-20}},  // 28
    {{0x1.6a81000000000p-3, 0x1.f7ea800000000p-1}, {0x1.827b25591f0cdp-22, -0x1.d619c291915b5p-21}},  // 29
    {{0x1.76dd800000000p-3, 0x1.f759800000000p-1}, {0x1.de50bf314757cp-23, 0x1.a3a12077613ccp-21}},  // 30
    {{0x1.8336800000000p-3, 0x1.f6c4000000000p-1}, {-0x1.17639b3a464a5p-23, -0x1.041488919ea79p-22}},  // 31
    {{0x1.8f8b800000000p-3, 0x1.f629800000000p-1}, {0x1.e34d3055b25cdp-26, -0x1.80451a7ea9de9p-24}},  // 32
    {{0x1.9bdc800000000p-3, 0x1.f58a000000000p-1}, {0x1.f96e21b332c66p-22, 0x1.58bc4f4211f4ap-20}},  // 33
    {{0x1.a82a000000000p-3, 0x1.f4e6000000000p-1}, {0x1.2d802284f0df4p-26, 0x1.d8597966711fep-24}},  // 34
    {{0x1.b473000000000p-3, 0x1.f43d000000000p-1}, {0x1.779eb391377ccp-22, 0x1.0bff25b93810cp-22}},  // 35
    {{0x1.c0b8000000000p-3, 0x1.f38f000000000p-1}, {0x1.353f27b17e50fp-22, 0x1.d63272c462845p-20}},  // 36
    {{0x1.ccf9000000000p-3, 0x1.f2dc800000000p-1}, {-0x1.a676a6bcedc7dp-22, 0x1.c9089a9d05502p-21}},  // 37
    {{0x1.d935000000000p-3, 0x1.f225000000000p-1}, {-0x1.ababceea291b7p-27, 0x1.7bbb1d6cdbe69p-20}},  // 38
    {{0x1.e56c800000000p-3, 0x1.f169000000000p-1}, {0x1.0f080d0da8d58p-22, -0x1.5811bf4624d4ep-22}},  // 39
    {{0x1.f19f800000000p-3, 0x1.f0a8000000000p-1}, {0x1.7b215f1aaf484p-23, -0x1.046dcf28d5a71p-21}},  // 40
    {{0x1.fdce000000000p-3, 0x1.efe2000000000p-1}, {-0x1.f2900903a5b75p-22, 0x1.0605caf6390a7p-20}},  // 41
    {{0x1.04fb800000000p-2, 0x1.ef17800000000p-1}, {0x1.c6ffb5bfebed3p-27, 0x1.47c8e784b1885p-22}},  // 42
    {{0x1.0b0d800000000p-2, 0x1.ee48000000000p-1}, {0x1.cfdbdb9013b3ap-22, 0x1.712d4edde49fap-20}},  // 43
    {{0x1.111d000000000p-2, 0x1.ed74000000000p-1}, {0x1.3158fb3bb0498p-21, 0x1.ced092c67a0b2p-22}},  // 44
    {{0x1.172a000000000p-2, 0x1.ec9b000000000p-1}, {0x1.aeeca2ee4895dp-23, 0x1.69e1dfc211912p-20}},  // 45
    {{0x1.1d34800000000p-2, 0x1.ebbd800000000p-1}, {-0x1.e05992611720dp-21, 0x1.91be16e871b23p-22}},  // 46
    {{0x1.233b800000000p-2, 0x1.eadb000000000p-1}, {0x1.d5e1ddb8b3361p-21, 0x1.7473d446cda27p-20}},  // 47
    {{0x1.2940800000000p-2, 0x1.e9f4000000000p-1}, {-0x1.d12a60fa574a3p-22, 0x1.56c62dda5d82cp-21}},  // 48
    {{0x1.2f42000000000p-2, 0x1.e908800000000p-1}, {0x1.6d7601c3515fdp-21, -0x1.e4f10406c6407p-20}},  // 49
    {{0x1.3541000000000p-2, 0x1.e817800000000p-1}, {0x1.85c302a361a80p-23, 0x1.d5a6688662f50p-20}},  // 50
    {{0x1.3b3d000000000p-2, 0x1.e722800000000p-1}, {-0x1.05fbeb4883249p-22, -0x1.24ab45ddbdaf1p-24}},  // 51
    {{0x1.4136000000000p-2, 0x1.e628800000000p-1}, {-0x1.b5f44cff5e6d0p-21, 0x1.d891c223dd295p-22}},  // 52
    {{0x1.472b800000000p-2, 0x1.e52a000000000p-1}, {0x1.4aae20a77f0b0p-23, -0x1.f71ac00737c51p-22}},  // 53
    {{0x1.4d1e000000000p-2, 0x1.e426800000000p-1}, {0x1.213c73b512417p-21, 0x1.2595e0bf350e7p-20}},  // 54
    {{0x1.530d800000000p-2, 0x1.e31e800000000p-1}, {0x1.015e784702a39p-23, 0x1.743867126438fp-20}},  // 55
    {{0x1.58f9800000000p-2, 0x1.e212000000000p-1}, {0x1.3ad58fee7f081p-21, 0x1.04f686e4bfacep-21}},  // 56
    {{0x1.5ee2800000000p-2, 0x1.e101000000000p-1}, {-0x1.90c2b2d94e580p-23, -0x1.9aeb3faa08169p-20}},  // 57
    {{0x1.64c8000000000p-2, 0x1.dfeb000000000p-1}, {-0x1.11606c1cf7797p-21, -0x1.9dd241d55453bp-21}},  // 58
    {{0x1.6aaa000000000p-2, 0x1.ded0800000000p-1}, {-0x1.411c40f4a7169p-21, -0x1.0410dc132598ap-20}},  // 59
    {{0x1.7088800000000p-2, 0x1.ddb1000000000p-1}, {-0x1.6782dd30a8963p-21, 0x1.db66611e30787p-20}},  // 60
    {{0x1.7663800000000p-2, 0x1.dc8d800000000p-1}, {-0x1.f86df384da9aap-21, -0x1.a5f7ecfe94879p-24}},  // 61
    {{0x1.7c3a800000000p-2, 0x1.db65000000000p-1}, {0x1.311dcce7019a4p-22, 0x1.311c504d65212p-20}},  // 62
    {{0x1.820e000000000p-2, 0x1.da38000000000p-1}, {0x1.d8275561f9b72p-21, 0x1.d4b344c3d4fdep-20}},  // 63
    {{0x1.87de000000000p-2, 0x1.d906800000000p-1}, {0x1.535754b168d31p-21, 0x1.e79946a31457ep-20}},  // 64
    {{0x1.8daa800000000p-2, 0x1.d7d0800000000p-1}, {-0x1.689bada8172ebp-21, 0x1.815c767cb001fp-20}},  // 65
    {{0x1.9372800000000p-2, 0x1.d696000000000p-1}, {0x1.31de49eb96843p-21, 0x1.73c9e68ac2e74p-21}},  // 66
    {{0x1.9937000000000p-2, 0x1.d557000000000p-1}, {0x1.6141bdfeba85dp-22, -0x1.5a2d829ec076dp-22}},  // 67
    {{0x1.9ef7800000000p-2, 0x1.d413800000000p-1}, {0x1.43a8ed8a2db50p-22, -0x1.97591b6329deap-20}},  // 68
    {{0x1.a4b4000000000p-2, 0x1.d2cb000000000p-1}, {0x1.27dea1e4904e4p-22, 0x1.107077cf60f8ap-20}},  // 69
    {{0x1.aa6c800000000p-2, 0x1.d17e800000000p-1}, {0x1.5b69fe4c541dfp-25, -0x1.178394481101ep-22}},  // 70
    {{0x1.b021000000000p-2, 0x1.d02d800000000p-1}, {-0x1.49c05ffb75f5bp-21, -0x1.80a6a136dcd40p-20}},  // 71
    {{0x1.b5d1000000000p-2, 0x1.ced7800000000p-1}, {0x1.3c2b98056cd8bp-27, 0x1.7a1e63b978612p-20}},  // 72
    {{0x1.bb7d000000000p-2, 0x1.cd7d800000000p-1}, {-0x1.b9f685fd98797p-23, 0x1.898b32f5e0d06p-21}},  // 73
    {{0x1.c124800000000p-2, 0x1.cc1f000000000p-1}, {0x1.d8011ee69fb15p-22, 0x1.e7f9f8b8795d8p-22}},  // 74
    {{0x1.c6c8000000000p-2, 0x1.cabc000000000p-1}, {-0x1.6cd1ffeadf613p-23, 0x1.69a0b900710b5p-21}},  // 75
    {{0x1.cc67000000000p-2, 0x1.c954800000000p-1}, {-0x1.66ce3ba1e97afp-22, 0x1.909a08fa7b412p-20}},  // 76
    {{0x1.d201800000000p-2, 0x1.c7e9000000000p-1}, {-0x1.171624a53917ap-22, -0x1.addcc30ce4d53p-21}},  // 77
    {{0x1.d797800000000p-2, 0x1.c678800000000p-1}, {-0x1.48f238ed5578ap-23, 0x1.9a4439cd8ec36p-20}},  // 78
    {{0x1.dd29000000000p-2, 0x1.c504000000000p-1}, {-0x1.d6fc67501e757p-23, 0x1.0095b483751fdp-20}},  // 79
    {{0x1.e2b6000000000p-2, 0x1.c38b000000000p-1}, {-0x1.63fc84e270f94p-21, 0x1.78c05ed8691f5p-20}},  // 80
    {{0x1.e83e000000000p-2, 0x1.c20e000000000p-1}, {0x1.d5f0a227a10f2p-23, -0x1.c0568e506d329p-21}},  // 81
    {{0x1.edc1800000000p-2, 0x1.c08c800000000p-1}, {0x1.52ef78d588bc2p-22, -0x1.ecc6d55b793aap-20}},  // 82
    {{0x1.f340800000000p-2, 0x1.bf06800000000p-1}, {-0x1.34e017cc5f2f7p-21, -0x1.8f56441176f55p-20}},  // 83
    {{0x1.f8ba800000000p-2, 0x1.bd7c000000000p-1}, {-0x1.9203b2a3025d8p-21, 0x1.58df2a533ed2cp-22}},  // 84
    {{0x1.fe2f800000000p-2, 0x1.bbed800000000p-1}, {-0x1.b418edf04a5ebp-22, -0x1.db63f8afc82a7p-24}},  // 85
    {{0x1.01d0000000000p-1, 0x1.ba5a800000000p-1}, {-0x1.bc59e0a4934a3p-20, 0x1.339ac8692fd4ap-20}},  // 86
    {{0x1.0485800000000p-1, 0x1.b8c3800000000p-1}, {-0x1.d951dde591b21p-21, 0x1.a4ea09d1756b3p-22}},  // 87
    {{0x1.0738800000000p-1, 0x1.b728000000000p-1}, {-0x1.9b740049a5a01p-23, 0x1.a28cb71ec872cp-20}},  // 88
    {{0x1.09e9000000000p-1, 0x1.b588800000000p-1}, {0x1.d05f178201a8dp-23, 0x1.fe921404e20b6p-21}},  // 89
    {{0x1.0c97000000000p-1, 0x1.b3e5000000000p-1}, {0x1.3576263a72c28p-23, -0x1.608554773d6d7p-20}},  // 90
    {{0x1.0f42800000000p-1, 0x1.b23d000000000p-1}, {-0x1.44d571826ed64p-21, -0x1.5c7ff625ea5e4p-20}},  // 91
    {{0x1.11eb000000000p-1, 0x1.b090800000000p-1}, {0x1.aa0da591421b9p-20, 0x1.2c0a80ffcdb25p-20}},  // 92
    {{0x1.1491800000000p-1, 0x1.aee0800000000p-1}, {-0x1.2866498a60c9ap-20, -0x1.a5e1f5c6274f3p-20}},  // 93
    {{0x1.1735000000000p-1, 0x1.ad2c000000000p-1}, {-0x1.4e10925bafddep-20, -0x1.b0ef1577a8ff8p-20}},  // 94
    {{0x1.19d5800000000p-1, 0x1.ab73000000000p-1}, {0x1.04f95cdbf664dp-20, 0x1.2c8b606a35172p-20}},  // 95
    {{0x1.1c73800000000p-1, 0x1.a9b6800000000p-1}, {0x1.9cd73464364bcp-20, -0x1.d6f15e5cfcc14p-21}},  // 96
    {{0x1.1f0f000000000p-1, 0x1.a7f5800000000p-1}, {0x1.17790c35dde4cp-22, 0x1.4a7f9a72685bcp-23}},  // 97
    {{0x1.21a7800000000p-1, 0x1.a630800000000p-1}, {0x1.9933eb58b1614p-21, 0x1.1b02fae1c2ddep-21}},  // 98
    {{0x1.243d800000000p-1, 0x1.a467800000000p-1}, {-0x1.0233a9f063accp-20, 0x1.902335908da60p-22}},  // 99
    {{0x1.26d0800000000p-1, 0x1.a29a800000000p-1}, {-0x1.59917690abb4fp-20, -0x1.7ee761f88945ep-23}},  // 100
    {{0x1.2960800000000p-1, 0x1.a0c9800000000p-1}, {-0x1.b13ac6afaa4a5p-22, -0x1.0aa28364bc194p-20}},  // 101
    {{0x1.2bed800000000p-1, 0x1.9ef4000000000p-1}, {0x1.92fd79f4fbadap-20, 0x1.f794d7ca1b1e0p-20}},  // 102
    {{0x1.2e78000000000p-1, 0x1.9d1b000000000p-1}, {0x1.c7d1d42d27303p-22, 0x1.f5ea80d5717ebp-21}},  // 103
    {{0x1.30ff800000000p-1, 0x1.9b3e000000000p-1}, {-0x1.8f47e58f7e631p-28, 0x1.1fce1d02cf11dp-23}},  // 104
    {{0x1.3384000000000p-1, 0x1.995d000000000p-1}, {0x1.a191cad2a06adp-26, -0x1.a24fe5bba21f0p-22}},  // 105
    {{0x1.3605800000000p-1, 0x1.9778000000000p-1}, {0x1.620cb3e5701a6p-22, -0x1.0b3828be4551ep-21}},  // 106
    {{0x1.3884000000000p-1, 0x1.958f000000000p-1}, {0x1.85dfeb21cbf90p-21, -0x1.b7192295584cdp-25}},  // 107
    {{0x1.3aff800000000p-1, 0x1.93a2000000000p-1}, {0x1.1490285c9e3e2p-20, 0x1.24c931fda7a83p-20}},  // 108
    {{0x1.3d78000000000p-1, 0x1.91b1800000000p-1}, {0x1.1c62c1a1dfbccp-20, -0x1.902b625e13be9p-21}},  // 109
    {{0x1.3fed800000000p-1, 0x1.8fbd000000000p-1}, {0x1.534556d44da46p-21, -0x1.ae0835f98b6fdp-20}},  // 110
    {{0x1.4260000000000p-1, 0x1.8dc4800000000p-1}, {-0x1.d0e3289d42639p-22, -0x1.6674b399f7130p-20}},  // 111
    {{0x1.44cf000000000p-1, 0x1.8bc8000000000p-1}, {0x1.92848eeb0c03bp-20, 0x1.ac545d02d3a1fp-23}},  // 112
    {{0x1.473b800000000p-1, 0x1.89c8000000000p-1}, {-0x1.7233c65c71af3p-20, -0x1.65b22b5589245p-21}},  // 113
    {{0x1.49a4800000000p-1, 0x1.87c4000000000p-1}, {-0x1.b2327b63a4fdcp-20, 0x1.f745d7d692a20p-26}},  // 114
    {{0x1.4c0a000000000p-1, 0x1.85bc800000000p-1}, {0x1.45ec000409318p-21, -0x1.728b5399d748bp-20}},  // 115
    {{0x1.4e6c800000000p-1, 0x1.83b1000000000p-1}, {0x1.5df1f2f489e15p-20, -0x1.f40068922de84p-21}},  // 116
    {{0x1.50cc000000000p-1, 0x1.81a1800000000p-1}, {0x1.3eb341365a4d2p-22, 0x1.99dabd65d442cp-20}},  // 117
    {{0x1.5328000000000p-1, 0x1.7f8f000000000p-1}, {0x1.4951aacae5ed1p-20, -0x1.8e547447b391bp-20}},  // 118
    {{0x1.5581000000000p-1, 0x1.7d78000000000p-1}, {0x1.c4ba89ba8ae1bp-24, 0x1.b6619ed911627p-20}},  // 119
    {{0x1.57d6800000000p-1, 0x1.7b5e000000000p-1}, {0x1.348cec9fa2a38p-21, -0x1.bb2aa0a243d4ep-22}},  // 120
    {{0x1.5a29000000000p-1, 0x1.7940000000000p-1}, {-0x1.6ad146d7d50bbp-20, 0x1.5d3d5792f5252p-23}},  // 121
    {{0x1.5c77800000000p-1, 0x1.771e800000000p-1}, {0x1.df3280c620d3dp-20, -0x1.41f91b3da8c0cp-22}},  // 122
    {{0x1.5ec3800000000p-1, 0x1.74f9800000000p-1}, {-0x1.b53e47c5e2157p-20, -0x1.b92b96b97fdcdp-20}},  // 123
    {{0x1.610b800000000p-1, 0x1.72d0800000000p-1}, {-0x1.55c5a6424946dp-22, 0x1.bf7ffcb21a9dep-24}},  // 124
    {{0x1.6350000000000p-1, 0x1.70a4000000000p-1}, {0x1.d18e0df488924p-20, 0x1.598bb6bce261cp-20}},  // 125
    {{0x1.6591800000000p-1, 0x1.6e74800000000p-1}, {0x1.25f0783d70f59p-21, -0x1.d58aaba8bb780p-20}},  // 126
    {{0x1.67cf800000000p-1, 0x1.6c41000000000p-1}, {-0x1.edb943bfe8af5p-23, -0x1.461f3ec576d16p-20}},  // 127
    {{0x1.6a0a000000000p-1, 0x1.6a0a000000000p-1}, {-0x1.9980c4336f74dp-21, -0x1.9980c4336f74dp-21}},  // 128
    {{0x1.6c41000000000p-1, 0x1.67cf800000000p-1}, {-0x1.461f3ec576d16p-20, -0x1.edb943bfe8af5p-23}},  // 129
    {{0x1.6e74800000000p-1, 0x1.6591800000000p-1}, {-0x1.d58aaba8bb780p-20, 0x1.25f0783d70f59p-21}},  // 130
    {{0x1.70a4000000000p-1, 0x1.6350000000000p-1}, {0x1.598bb6bce261cp-20, 0x1.d18e0df488924p-20}},  // 131
    {{0x1.72d0800000000p-1, 0x1.610b800000000p-1}, {0x1.bf7ffcb21a9dep-24, -0x1.55c5a6424946dp-22}},  // 132
    {{0x1.74f9800000000p-1, 0x1.5ec3800000000p-1}, {-0x1.b92b96b97fdcdp-20, -0x1.b53e47c5e2157p-20}},  // 133
    {{0x1.771e800000000p-1, 0x1.5c77800000000p-1}, {-0x1.41f91b3da8c0cp-22, 0x1.df3280c620d3dp-20}},  // 134
    {{0x1.7940000000000p-1, 0x1.5a29000000000p-1}, {0x1.5d3d5792f5252p-23, -0x1.6ad146d7d50bbp-20}},  // 135
    {{0x1.7b5e000000000p-1, 0x1.57d6800000000p-1}, {-0x1.bb2aa0a243d4ep-22, 0x1.348cec9fa2a38p-21}},  // 136
    {{0x1.7d78000000000p-1, 0x1.5581000000000p-1}, {0x1.b6619ed911627p-20, 0x1.c4ba89ba8ae1bp-24}},  // 137
    {{0x1.7f8f000000000p-1, 0x1.5328000000000p-1}, {-0x1.8e547447b391bp-20, 0x1.4951aacae5ed1p-20}},  // 138
    {{0x1.81a1800000000p-1, 0x1.50cc000000000p-1}, {0x1.99dabd65d442cp-20, 0x1.3eb341365a4d2p-22}},  // 139
    {{0x1.83b1000000000p-1, 0x1.4e6c800000000p-1}, {-0x1.f40068922de84p-21, 0x1.5df1f2f489e15p-20}},  // 140
    {{0x1.85bc800000000p-1, 0x1.4c0a000000000p-1}, {-0x1.728b5399d748bp-20, 0x1.45ec000409318p-21}},  // 141
    {{0x1.87c4000000000p-1, 0x1.49a4800000000p-1}, {0x1.f745d7d692a20p-26, -0x1.b2327b63a4fdcp-20}},  // 142
    {{0x1.89c8000000000p-1, 0x1.473b800000000p-1}, {-0x1.65b22b5589245p-21, -0x1.7233c65c71af3p-20}},  // 143
    {{0x1.8bc8000000000p-1, 0x1.44cf000000000p-1}, {0x1.ac545d02d3a1fp-23, 0x1.92848eeb0c03bp-20}},  // 144
    {{0x1.8dc4800000000p-1, 0x1.4260000000000p-1}, {-0x1.6674b399f7130p-20, -0x1.d0e3289d42639p-22}},  // 145
    {{0x1.8fbd000000000p-1, 0x1.3fed800000000p-1}, {-0x1.ae0835f98b6fdp-20, 0x1.534556d44da46p-21}},  // 146
    {{0x1.91b1800000000p-1, 0x1.3d78000000000p-1}, {-0x1.902b625e13be9p-21, 0x1.1c62c1a1dfbccp-20}},  // 147
    {{0x1.93a2000000000p-1, 0x1.3aff800000000p-1}, {0x1.24c931fda7a83p-20, 0x1.1490285c9e3e2p-20}},  // 148
    {{0x1.958f000000000p-1, 0x1.3884000000000p-1}, {-0x1.b7192295584cdp-25, 0x1.85dfeb21cbf90p-21}},  // 149
    {{0x1.9778000000000p-1, 0x1.3605800000000p-1}, {-0x1.0b3828be4551ep-21, 0x1.620cb3e5701a6p-22}},  // 150
    {{0x1.995d000000000p-1, 0x1.3384000000000p-1}, {-0x1.a24fe5bba21f0p-22, 0x1.a191cad2a06adp-26}},  // 151
    {{0x1.9b3e000000000p-1, 0x1.30ff800000000p-1}, {0x1.1fce1d02cf11dp-23, -0x1.8f47e58f7e631p-28}},  // 152
    {{0x1.9d1b000000000p-1, 0x1.2e78000000000p-1}, {0x1.f5ea80d5717ebp-21, 0x1.c7d1d42d27303p-22}},  // 153
    {{0x1.9ef4000000000p-1, 0x1.2bed800000000p-1}, {0x1.f794d7ca1b1e0p-20, 0x1.92fd79f4fbadap-20}},  // 154
    {{0x1.a0c9800000000p-1, 0x1.2960800000000p-1}, {-0x1.0aa28364bc194p-20, -0x1.b13ac6afaa4a5p-22}},  // 155
    {{0x1.a29a800000000p-1, 0x1.26d0800000000p-1}, {-0x1.7ee761f88945ep-23, -0x1.59917690abb4fp-20}},  // 156
    {{0x1.a467800000000p-1, 0x1.243d800000000p-1}, {0x1.902335908da60p-22, -0x1.0233a9f063accp-20}},  // 157
    {{0x1.a630800000000p-1, 0x1.21a7800000000p-1}, {0x1.1b02fae1c2ddep-21, 0x1.9933eb58b1614p-21}},  // 158
    {{0x1.a7f5800000000p-1, 0x1.1f0f000000000p-1}, {0x1.4a7f9a72685bcp-23, 0x1.17790c35dde4cp-22}},  // 159
    {{0x1.a9b6800000000p-1, 0x1.1c73800000000p-1}, {-0x1.d6f15e5cfcc14p-21, 0x1.9cd73464364bcp-20}},  // 160
    {{0x1.ab73000000000p-1, 0x1.19d5800000000p-1}, {0x1.2c8b606a35172p-20, 0x1.04f95cdbf664dp-20}},  // 161
    {{0x1.ad2c000000000p-1, 0x1.1735000000000p-1}, {-0x1.b0ef1577a8ff8p-20, -0x1.4e10925bafddep-20}},  // 162
    {{0x1.aee0800000000p-1, 0x1.1491800000000p-1}, {-0x1.a5e1f5c6274f3p-20, -0x1.2866498a60c9ap-20}},  // 163
    {{0x1.b090800000000p-1, 0x1.11eb000000000p-1}, {0x1.2c0a80ffcdb25p-20, 0x1.aa0da591421b9p-20}},  // 164
    {{0x1.b23d000000000p-1, 0x1.0f42800000000p-1}, {-0x1.5c7ff625ea5e4p-20, -0x1.44d571826ed64p-21}},  // 165
    {{0x1.b3e5000000000p-1, 0x1.0c97000000000p-1}, {-0x1.608554773d6d7p-20, 0x1.3576263a72c28p-23}},  // 166
    {{0x1.b588800000000p-1, 0x1.09e9000000000p-1}, {0x1.fe921404e20b6p-21, 0x1.d05f178201a8dp-23}},  // 167
    {{0x1.b728000000000p-1, 0x1.0738800000000p-1}, {0x1.a28cb71ec872cp-20, -0x1.9b740049a5a01p-23}},  // 168
    {{0x1.b8c3800000000p-1, 0x1.0485800000000p-1}, {0x1.a4ea09d1756b3p-22, -0x1.d951dde591b21p-21}},  // 169
    {{0x1.ba5a800000000p-1, 0x1.01d0000000000p-1}, {0x1.339ac8692fd4ap-20, -0x1.bc59e0a4934a3p-20}},  // 170
    {{0x1.bbed800000000p-1, 0x1.fe2f800000000p-2}, {-0x1.db63f8afc82a7p-24, -0x1.b418edf04a5ebp-22}},  // 171
    {{0x1.bd7c000000000p-1, 0x1.f8ba800000000p-2}, {0x1.58df2a533ed2cp-22, -0x1.9203b2a3025d8p-21}},  // 172
    {{0x1.bf06800000000p-1, 0x1.f340800000000p-2}, {-0x1.8f56441176f55p-20, -0x1.34e017cc5f2f7p-21}},  // 173
    {{0x1.c08c800000000p-1, 0x1.edc1800000000p-2}, {-0x1.ecc6d55b793aap-20, 0x1.52ef78d588bc2p-22}},  // 174
    {{0x1.c20e000000000p-1, 0x1.e83e000000000p-2}, {-0x1.c0568e506d329p-21, 0x1.d5f0a227a10f2p-23}},  // 175
    {{0x1.c38b000000000p-1, 0x1.e2b6000000000p-2}, {0x1.78c05ed8691f5p-20, -0x1.63fc84e270f94p-21}},  // 176
    {{0x1.c504000000000p-1, 0x1.dd29000000000p-2}, {0x1.0095b483751fdp-20, -0x1.d6fc67501e757p-23}},  // 177
    {{0x1.c678800000000p-1, 0x1.d797800000000p-2}, {0x1.9a4439cd8ec36p-20, -0x1.48f238ed5578ap-23}},  // 178
    {{0x1.c7e9000000000p-1, 0x1.d201800000000p-2}, {-0x1.addcc30ce4d53p-21, -0x1.171624a53917ap-22}},  // 179
    {{0x1.c954800000000p-1, 0x1.cc67000000000p-2}, {0x1.909a08fa7b412p-20, -0x1.66ce3ba1e97afp-22}},  // 180
    {{0x1.cabc000000000p-1, 0x1.c6c8000000000p-2}, {0x1.69a0b900710b5p-21, -0x1.6cd1ffeadf613p-23}},  // 181
    {{0x1.cc1f000000000p-1, 0x1.c124800000000p-2}, {0x1.e7f9f8b8795d8p-22, 0x1.d8011ee69fb15p-22}},  // 182
    {{0x1.cd7d800000000p-1, 0x1.bb7d000000000p-2}, {0x1.898b32f5e0d06p-21, -0x1.b9f685fd98797p-23}},  // 183
    {{0x1.ced7800000000p-1, 0x1.b5d1000000000p-2}, {0x1.7a1e63b978612p-20, 0x1.3c2b98056cd8bp-27}},  // 184
    {{0x1.d02d800000000p-1, 0x1.b021000000000p-2}, {-0x1.80a6a136dcd40p-20, -0x1.49c05ffb75f5bp-21}},  // 185
    {{0x1.d17e800000000p-1, 0x1.aa6c800000000p-2}, {-0x1.178394481101ep-22, 0x1.5b69fe4c541dfp-25}},  // 186
    {{0x1.d2cb000000000p-1, 0x1.a4b4000000000p-2}, {0x1.107077cf60f8ap-20, 0x1.27dea1e4904e4p-22}},  // 187
    {{0x1.d413800000000p-1, 0x1.9ef7800000000p-2}, {-0x1.97591b6329deap-20, 0x1.43a8ed8a2db50p-22}},  // 188
    {{0x1.d557000000000p-1, 0x1.9937000000000p-2}, {-0x1.5a2d829ec076dp-22, 0x1.6141bdfeba85dp-22}},  // 189
    {{0x1.d696000000000p-1, 0x1.9372800000000p-2}, {0x1.73c9e68ac2e74p-21, 0x1.31de49eb96843p-21}},  // 190
    {{0x1.d7d0800000000p-1, 0x1.8daa800000000p-2}, {0x1.815c767cb001fp-20, -0x1.689bada8172ebp-21}},  // 191
    {{0x1.d906800000000p-1, 0x1.87de000000000p-2}, {0x1.e79946a31457ep-20, 0x1.535754b168d31p-21}},  // 192
    {{0x1.da38000000000p-1, 0x1.820e000000000p-2}, {0x1.d4b344c3d4fdep-20, 0x1.d8275561f9b72p-21}},  // 193
    {{0x1.db65000000000p-1, 0x1.7c3a800000000p-2}, {0x1.311c504d65212p-20, 0x1.311dcce7019a4p-22}},  // 194
    {{0x1.dc8d800000000p-1, 0x1.7663800000000p-2}, {-0x1.a5f7ecfe94879p-24, -0x1.f86df384da9aap-21}},  // 195
    {{0x1.ddb1000000000p-1, 0x1.7088800000000p-2}, {0x1.db66611e30787p-20, -0x1.6782dd30a8963p-21}},  // 196
    {{0x1.ded0800000000p-1, 0x1.6aaa000000000p-2}, {-0x1.0410dc132598ap-20, -0x1.411c40f4a7169p-21}},  // 197
    {{0x1.dfeb000000000p-1, 0x1.64c8000000000p-2}, {-0x1.9dd241d55453bp-21, -0x1.11606c1cf7797p-21}},  // 198
    {{0x1.e101000000000p-1, 0x1.5ee2800000000p-2}, {-0x1.9aeb3faa08169p-20, -0x1.90c2b2d94e580p-23}},  // 199
    {{0x1.e212000000000p-1, 0x1.58f9800000000p-2}, {0x1.04f686e4bfacep-21, 0x1.3ad58fee7f081p-21}},  // 200
    {{0x1.e31e800000000p-1, 0x1.530d800000000p-2}, {0x1.743867126438fp-20, 0x1.015e784702a39p-23}},  // 201
    {{0x1.e426800000000p-1, 0x1.4d1e000000000p-2}, {0x1.2595e0bf350e7p-20, 0x1.213c73b512417p-21}},  // 202
    {{0x1.e52a000000000p-1, 0x1.472b800000000p-2}, {-0x1.f71ac00737c51p-22, 0x1.4aae20a77f0b0p-23}},  // 203
    {{0x1.e628800000000p-1, 0x1.4136000000000p-2}, {0x1.d891c223dd295p-22, -0x1.b5f44cff5e6d0p-21}},  // 204
    {{0x1.e722800000000p-1, 0x1.3b3d000000000p-2}, {-0x1.24ab45ddbdaf1p-24, -0x1.05fbeb4883249p-22}},  // 205
    {{0x1.e817800000000p-1, 0x1.3541000000000p-2}, {0x1.d5a6688662f50p-20, 0x1.85c302a361a80p-23}},  // 206
    {{0x1.e908800000000p-1, 0x1.2f42000000000p-2}, {-0x1.e4f10406c6407p-20, 0x1.6d7601c3515fdp-21}},  // 207
    {{0x1.e9f4000000000p-1, 0x1.2940800000000p-2}, {0x1.56c62dda5d82cp-21, -0x1.d12a60fa574a3p-22}},  // 208
    {{0x1.eadb000000000p-1, 0x1.233b800000000p-2}, {0x1.7473d446cda27p-20, 0x1.d5e1ddb8b3361p-21}},  // 209
    {{0x1.ebbd800000000p-1, 0x1.1d34800000000p-2}, {0x1.91be16e871b23p-22, -0x1.e05992611720dp-21}},  // 210
    {{0x1.ec9b000000000p-1, 0x1.172a000000000p-2}, {0x1.69e1dfc211912p-20, 0x1.aeeca2ee4895dp-23}},  // 211
    {{0x1.ed74000000000p-1, 0x1.111d000000000p-2}, {0x1.ced092c67a0b2p-22, 0x1.3158fb3bb0498p-21}},  // 212
    {{0x1.ee48000000000p-1, 0x1.0b0d800000000p-2}, {0x1.712d4edde49fap-20, 0x1.cfdbdb9013b3ap-22}},  // 213
    {{0x1.ef17800000000p-1, 0x1.04fb800000000p-2}, {0x1.47c8e784b1885p-22, 0x1.c6ffb5bfebed3p-27}},  // 214
    {{0x1.efe2000000000p-1, 0x1.fdce000000000p-3}, {0x1.0605caf6390a7p-20, -0x1.f2900903a5b75p-22}},  // 215
    {{0x1.f0a8000000000p-1, 0x1.f19f800000000p-3}, {-0x1.046dcf28d5a71p-21, 0x1.7b215f1aaf484p-23}},  // 216
    {{0x1.f169000000000p-1, 0x1.e56c800000000p-3}, {-0x1.5811bf4624d4ep-22, 0x1.0f080d0da8d58p-22}},  // 217
    {{0x1.f225000000000p-1, 0x1.d935000000000p-3}, {0x1.7bbb1d6cdbe69p-20, -0x1.ababceea291b7p-27}},  // 218
    {{0x1.f2dc800000000p-1, 0x1.ccf9000000000p-3}, {0x1.c9089a9d05502p-21, -0x1.a676a6bcedc7dp-22}},  // 219
    {{0x1.f38f000000000p-1, 0x1.c0b8000000000p-3}, {0x1.d63272c462845p-20, 0x1.353f27b17e50fp-22}},  // 220
    {{0x1.f43d000000000p-1, 0x1.b473000000000p-3}, {0x1.0bff25b93810cp-22, 0x1.779eb391377ccp-22}},  // 221
    {{0x1.f4e6000000000p-1, 0x1.a82a000000000p-3}, {0x1.d8597966711fep-24, 0x1.2d802284f0df4p-26}},  // 222
    {{0x1.f58a000000000p-1, 0x1.9bdc800000000p-3}, {0x1.58bc4f4211f4ap-20, 0x1.f96e21b332c66p-22}},  // 223
    {{0x1.f629800000000p-1, 0x1.8f8b800000000p-3}, {-0x1.80451a7ea9de9p-24, 0x1.e34d3055b25cdp-26}},  // 224
    {{0x1.f6c4000000000p-1, 0x1.8336800000000p-3}, {-0x1.041488919ea79p-22, -0x1.17639b3a464a5p-23}},  // 225
    {{0x1.f759800000000p-1, 0x1.76dd800000000p-3}, {0x1.a3a12077613ccp-21, 0x1.de50bf314757cp-23}},  // 226
    {{0x1.f7ea800000000p-1, 0x1.6a81000000000p-3}, {-0x1.d619c291915b5p-21, 0x1.827b25591f0cdp-22}},  // 227
    {{0x1.f876800000000p-1, 0x1.5e21800000000p-3}, {-0x1.82c75a2b654dbp-20, -0x1.ddba601cd59c0p-22}},  // 228
    {{0x1.f8fd800000000p-1, 0x1.51be000000000p-3}, {-0x1.0028df1298cfdp-20, -0x1.e9a0e83819f99p-25}},  // 229
    {{0x1.f97f800000000p-1, 0x1.4557800000000p-3}, {0x1.24c9099a87548p-21, -0x1.4ed6c1a6250b4p-23}},  // 230
    {{0x1.f9fd000000000p-1, 0x1.38ed800000000p-3}, {-0x1.aa524d37c1abfp-21, 0x1.d866c689dcce8p-22}},  // 231
    {{0x1.fa75800000000p-1, 0x1.2c81000000000p-3}, {-0x1.407bad74af415p-20, 0x1.ba3984e889800p-25}},  // 232
    {{0x1.fae9000000000p-1, 0x1.2011800000000p-3}, {-0x1.71b930452753dp-21, -0x1.2b138431490b2p-23}},  // 233
    {{0x1.fb57800000000p-1, 0x1.139f000000000p-3}, {0x1.7195d741237f6p-21, 0x1.9db5eaed56e5ep-24}},  // 234
    {{0x1.fbc1800000000p-1, 0x1.072a000000000p-3}, {-0x1.e81bbe7a0563bp-21, 0x1.1eea0c748ced9p-25}},  // 235
    {{0x1.fc26800000000p-1, 0x1.f565000000000p-4}, {-0x1.c78f30165c26fp-20, -0x1.a9568cf1cbb1fp-24}},  // 236
    {{0x1.fc86800000000p-1, 0x1.dc71000000000p-4}, {-0x1.c980a46f59d78p-20, -0x1.34516036ed026p-24}},  // 237
    {{0x1.fce1800000000p-1, 0x1.c378800000000p-4}, {-0x1.01492cc295dd7p-20, -0x1.1c309e95853cep-23}},  // 238
    {{0x1.fd37800000000p-1, 0x1.aa7b800000000p-4}, {0x1.14220b8454ba7p-21, -0x1.b76d47f90d633p-25}},  // 239
    {{0x1.fd89000000000p-1, 0x1.917a800000000p-4}, {-0x1.2e176d6d30fbfp-20, -0x1.43d64bd41e272p-24}},  // 240
    {{0x1.fdd5000000000p-1, 0x1.7875800000000p-4}, {0x1.cff8fa2ae54ecp-20, 0x1.a9756c855f759p-26}},  // 241
    {{0x1.fe1c800000000p-1, 0x1.5f6d000000000p-4}, {0x1.7e5ead848d11fp-20, 0x1.535483182ff75p-29}},  // 242
    {{0x1.fe5f000000000p-1, 0x1.4661000000000p-4}, {0x1.d7971ca036428p-20, 0x1.79272095ad3bep-24}},  // 243
    {{0x1.fe9d000000000p-1, 0x1.2d52000000000p-4}, {-0x1.297f3be2f56f1p-20, 0x1.259c33eb997dep-25}},  // 244
    {{0x1.fed5800000000p-1, 0x1.1440000000000p-4}, {0x1.d96ce7878646ep-22, 0x1.34d709b2804efp-24}},  // 245
    {{0x1.ff09800000000p-1, 0x1.f657000000000p-5}, {-0x1.4d38c7295fcaep-20, -0x1.8607df2012e1fp-25}},  // 246
    {{0x1.ff38000000000p-1, 0x1.c429000000000p-5}, {0x1.87c6abade6a1ep-20, -0x1.769f940e989bcp-24}},  // 247
    {{0x1.ff62000000000p-1, 0x1.91f6800000000p-5}, {0x1.e3796d7de3a84p-21, -0x1.077913f60c896p-24}},  // 248
    {{0x1.ff87000000000p-1, 0x1.5fc0000000000p-5}, {0x1.dadb81df31639p-21, 0x1.a5219a86d1335p-26}},  // 249
    {{0x1.ffa7000000000p-1, 0x1.2d86800000000p-5}, {0x1.77ff7bae4e966p-20, -0x1.4535d51974bc8p-24}},  // 250
    {{0x1.ffc2800000000p-1, 0x1.f693800000000p-6}, {-0x1.71071603e8583p-20, -0x1.9c5c61fe027fdp-27}},  // 251
    {{0x1.ffd8800000000p-1, 0x1.9215800000000p-6}, {0x1.82133432ecab3p-23, -0x1.042e4cc10363bp-25}},  // 252
    {{0x1.ffea000000000p-1, 0x1.2d93800000000p-6}, {-0x1.a5da572f6a4bdp-20, -0x1.441cf102c940ep-26}},  // 253
    {{0x1.fff6000000000p-1, 0x1.921d000000000p-7}, {0x1.0b4dc96dabbb4p-20, 0x1.fcdec784661e4p-27}},  // 254
    {{0x1.fffd800000000p-1, 0x1.921f000000000p-8}, {0x1.0b1d15249ace4p-22, 0x1.fcce00e23572dp-29}},  // 255
};
// clang-format on

// pi/512 as a first part of 34 bits, so that n times it is exact for
// |n| < 2^19, and the rest (to within 2^-101).
constexpr double kStep = 0x1.921fb5444p-8;
constexpr double kStepRest = 0x1.68c234c4c6629p-47;
constexpr double k512OverPi = 0x1.45f306dc9c883p+7;

// The float path: for a float x with 2^-11 <= |x| < 2^9,
//   x = (256 q + k) pi/512 + r,  |r| <= pi/1024,  a = k pi/512,
//   sin(a + r) = S + C r0 + C (sin r - r0) + S (cos r - 1),
//   cos(a + r) = C - S r0 - S (sin r - r0) + C (cos r - 1),
// S and C from kTable, r0 = x - n kStep. n < 2^17, so n kStep is exact, and
// x - n kStep is exact too (both are multiples of 2^-43, the difference is
// below 2^-8) with at most 35 bits: S + C r0 is formed exactly, as a sum
// with its rounding error (|S| >= |C r0| unless S = 0). The rest, below
// 2^-15 of the result (below 2^-27 for the sine at a = 0), is summed in
// plain doubles. Returns {sin(a + r), cos(a + r)} as hi + lo, and q.
//
// The error of hi + lo: r to within 2^-82; S and C to 2^-72 of themselves;
// cos r - 1 (below 2^-17.7) to 5 ulps and sin r - r (below 2^-27.6) to 8;
// the roundings of the rest at most 2^-53 of 2^-15 of the result each.
// With |sin(a + r)| >= |S| / 2 and >= 2^-8.4 for a != 0 (and the same for
// the cosine, whose a is never pi/2), the error stays below 2^-65.6 of the
// result. For a = 0 the sine is r0 + (sin r - r0), within 2^-69.4 of it
// plus 2^-81.4: below 2^-67.3 of it when |r0| >= 2^-14; nearer to a
// multiple of pi/2, `decides` is false and the general path takes x. Over
// every float of the range the largest error is 2^-67.6 of hi. The rounding
// test allows 2^-64 of hi.
struct Unrounded {
  V2 hi;
  V2 lo;
  unsigned q;
  bool decides;
};
[[gnu::always_inline]] inline Unrounded float_unrounded(double x) {
  constexpr double kRound = 0x1.8p52;
  const double t = x * k512OverPi + kRound;
  const double n = t - kRound;
  std::uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  const auto j = static_cast<unsigned>(bits);  // n modulo 2^32
  const double r0 = x - n * kStep;
  const double rt = n * kStepRest;  // r = r0 - rt, |rt| < 2^-29
  const double r = r0 - rt;
  const double r2 = r * r;
  // {sin r - r, cos r - 1}
  const V2 r2v = both_lanes(r2);
  const V2 poly = ((V2{-1.0 / 5040, -1.0 / 720} * r2v + V2{1.0 / 120, 1.0 / 24}) * r2v + V2{-1.0 / 6, -0.5}) *
                  V2{r * r2, r2};
  const double d = poly[0] - rt;  // sin r - r0
  const V2 cm1 = both_lanes(poly[1]);

  const Entry& e = kTable[j & 255];
  const V2 base = load2(e.hi);  // {S, C}
  const V2 base_lo = load2(e.lo);
  const V2 full = base + base_lo;
  // Swapped and times these: {C r0, -S r0} and so on.
  const V2 r0_flip = {r0, -r0};
  const V2 d_flip = {d, -d};
  const V2 p = swapped(base) * r0_flip;  // exact
  Unrounded u;
  u.hi = base + p;
  u.lo =
      (p - (u.hi - base)) + (((swapped(base_lo) * r0_flip + base_lo) + swapped(full) * d_flip) + full * cm1);
  u.q = (j >> 8) & 3;
  u.decides = (j & 255) != 0 || std::fabs(r0) >= 0x1p-14;
  return u;
}

// Both lanes of hi + lo rounded to nearest when an error below 2^-64 of hi
// cannot move the rounding. (The bound may have either sign: the test is
// the same.)
[[gnu::always_inline]] inline bool float_rounds_surely(V2 hi, V2 lo, V2& out) {
  const V2 bound = hi * V2{0x1p-64, 0x1p-64};
  out = hi + (lo + bound);
  const M2 same = out == hi + (lo - bound);
  return (same[0] & same[1]) != 0;
}

// A float (the low 29 bits of the significand clear) with 2^-11 <= |x| < 2^9.
[[gnu::always_inline]] inline bool in_float_range(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  const auto biased_exponent = static_cast<unsigned>(u >> 52) & 0x7ff;
  return (u & 0x1fffffff) == 0 && biased_exponent - (1023 - 11) < 20;
}

// The game takes the cosine and then the sine of the same angle: both are
// computed at the first call and the second is served from here. (A value
// depends on the argument only, so this changes no result.)
struct alignas(16) Last {
  double sin = 0;
  double cos = 0;
  double x = std::numeric_limits<double>::quiet_NaN();  // matches no argument
};
// One for the program: the game calls these from its one thread.
Last g_last;

// Any other argument, by the near path or the quadrant reduction.
[[gnu::noinline]] void refresh_general(double x) {
  if (!std::isfinite(x) || x == 0) {
    // Not kept: -0 == 0 but the sines differ in sign.
    g_last.x = std::numeric_limits<double>::quiet_NaN();
    g_last.sin = std::isfinite(x) ? x : x - x;
    g_last.cos = std::isfinite(x) ? 1.0 : x - x;
    return;
  }
  g_last.x = x;
  if (near_path(x, g_last.sin, g_last.cos)) return;
  DD r{};
  const int q = reduce(x, r);
  DD sin_r{}, cos_r{};
  fast_series(r, sin_r, cos_r);
  g_last.sin = pick(with_quadrant(r, q, true), sin_r, cos_r);
  g_last.cos = pick(with_quadrant(r, q, false), sin_r, cos_r);
}

// g_last for x, rounded to nearest.
[[gnu::noinline]] void refresh(double x) {
  if (in_float_range(x)) {
    const Unrounded u = float_unrounded(x);
    V2 v;
    if (u.decides && float_rounds_surely(u.hi, u.lo, v)) {
      // sin(x + pi/2) = cos x, cos(x + pi/2) = -sin x.
      struct Turn {
        V2 keep, swap;
      };
      static constexpr Turn kTurn[4] = {
          {{1, 1}, {0, 0}}, {{0, 0}, {1, -1}}, {{-1, -1}, {0, 0}}, {{0, 0}, {-1, 1}}};
      const Turn& turn = kTurn[u.q];
      const V2 turned = v * turn.keep + swapped(v) * turn.swap;  // one term is zero
      g_last.x = x;
      g_last.sin = turned[0];
      g_last.cos = turned[1];
      return;
    }
  }
  refresh_general(x);
}

double eval_by_series(double x, bool want_sin) {
  if (!std::isfinite(x)) return x - x;
  if (x == 0) return want_sin ? x : 1.0;
  return by_series(reduce_for(x, want_sin));
}

}  // namespace

double sin(double x) {
  if (x != g_last.x) refresh(x);
  return g_last.sin;
}
double cos(double x) {
  if (x != g_last.x) refresh(x);
  return g_last.cos;
}
double sin_by_series(double x) { return eval_by_series(x, true); }
double cos_by_series(double x) { return eval_by_series(x, false); }

}  // namespace kalvex::trig
