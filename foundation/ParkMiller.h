// The steps of the program's uniform generator: the Park-Miller minimal
// standard generator with a 32-entry Bays-Durham shuffle.  StatFunc draws
// every random stream through these steps; they are in a header of their
// own so that a loop which draws between other work (GaussTries) takes the
// very same steps inline.
#pragma once

namespace park_miller {

constexpr long kIA = 16807;
constexpr long kIM = 2147483647;  // 2^31 - 1
constexpr long kIQ = 127773;      // kIM / kIA
constexpr long kIR = 2836;        // kIM % kIA
constexpr int kNTab = 32;
constexpr long kNDiv = 67108864;  // 1 + (kIM - 1) / kNTab = 2^26
static_assert(kNDiv == 1L << 26, "the shuffle index is the output shifted by 26");
constexpr double kAM = 4.656612875245797e-10;  // 1 / kIM
constexpr double kRNMX = 0.9999999999999997;   // largest value returned, below 1

// One step of the generator in Schrage's form.  s must lie in 1..kIM-1; the
// result does too.
inline long step(long s)
{
    const long k = s / kIQ;
    s = kIA * (s - k * kIQ) - kIR * k;
    if (s < 0) s += kIM;
    return s;
}

// a * s modulo kIM for a and s in 1..kIM-1, as the product folded at bit 31
// (2^31 = 1 modulo kIM); the same value as the steps of `step` it stands
// for.
inline long mul_mod(long a, long s)
{
    unsigned long x = static_cast<unsigned long>(a) * static_cast<unsigned long>(s);
    x = (x & static_cast<unsigned long>(kIM)) + (x >> 31);
    x = (x & static_cast<unsigned long>(kIM)) + (x >> 31);
    if (x >= static_cast<unsigned long>(kIM)) x -= static_cast<unsigned long>(kIM);
    return static_cast<long>(x);
}
// kIA to the powers 2, 3 and 4 modulo kIM: two, three and four steps.
constexpr long kIA2 = kIA * kIA % kIM;
constexpr long kIA3 = kIA2 * kIA % kIM;
constexpr long kIA4 = kIA3 * kIA % kIM;

// The shuffle of one generator output `next` (already stepped): the table
// entry the last output points at becomes the new output and takes `next`'s
// place; returns the uniform deviate of the new output.  Outputs are
// positive, so the index last_out / kNDiv is the output shifted by 26.
inline double shuffle(long next, long* table, long& last_out)
{
    const unsigned long j = static_cast<unsigned long>(last_out) >> 26;
    last_out = table[j];
    table[j] = next;
    const double v = kAM * static_cast<double>(last_out);
    return v > kRNMX ? kRNMX : v;
}

}  // namespace park_miller
