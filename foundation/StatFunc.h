// Distributions, random numbers and false-discovery-rate rules of the program.
//
// StatFunc is a namespace of free functions owned by nobody.  It turns F, t
// and chi-square statistics into tail probabilities and back into critical
// values, draws uniform, normal, gamma and chi-square deviates from one
// Park-Miller minimal standard generator with a Bays-Durham shuffle, and turns
// lists of P values into P-value thresholds that control the false-discovery
// rate.  A random stream is a long owned by the caller and passed by
// reference; all streams of a thread share one 32-entry shuffle table, the
// generator's last output and one cached normal deviate, so the sequence of
// every stream depends on the order in which the thread's streams are drawn
// (each thread has its own state; nothing here is locked).  Failures are thrown
// as constant character strings, or as std::string when the text carries a
// number.  Callers may not give: a critical-value search a probability
// outside (0, 1) (for t, outside (0, 0.5)) or degrees of freedom that are not
// positive and finite (thrown); `spline`/`splint` fewer than two knots or
// vectors shorter than the second-derivative list (thrown); P-value lists
// holding NaN (thrown, since they cannot be ordered).
#pragma once

#include <cstddef>
#include <vector>

namespace StatFunc {

// ---------------------------------------------------------- special functions

// ln Gamma(x) for x > 0 (Lanczos series).
double gammln(double x);

// Lower regularised incomplete gamma P(a, x) by its series into P; L receives
// ln Gamma(a).  Throws "x less than 0 in routine gser" for x < 0 and
// "a too large, ITMAX too small in routine gser" without convergence.
void gser(double& P, double a, double x, double& L);

// Upper regularised incomplete gamma Q(a, x) by its continued fraction into
// Q; L receives ln Gamma(a).  Throws "a too large, ITMAX too small in gcf"
// without convergence.
void gcf(double& Q, double a, double x, double& L);

// Regularised lower incomplete gamma P(a, x); throws
// "Invalid arguments in routine gammp" for x < 0 or a <= 0.
double gammp(double a, double x);

// Continued fraction of the incomplete beta function (modified Lentz);
// non-convergence after 300 rounds is silent.
double betacf(double a, double b, double x);

// Regularised incomplete beta I_x(a, b); throws "Bad x in routine betai!"
// for x outside [0, 1].
double betai(double a, double b, double x);

// ---------------------------------------------------------- distributions

// Upper-tail probability of F(df1, df2) at F.  Allocation-free: called at
// every scan point.
double F_prob(double df1, double df2, double F);

// Critical value F with F_prob(df1, df2, F) = p, 0 < p < 1, to within 1e-8,
// found by a stepwise walk (steps of 100, halved at every change of
// direction).  A p outside (0, 1), NaN, or degrees of freedom that are not
// positive and finite throw a composed message; a value beyond 2^53, which
// no step can reach, throws
// "The critical value is too large to be found! StatFunc::F_val".
double F_val(double df1, double df2, double p);

// Tail probability of Student's t with df degrees of freedom at t; the
// two-sided value, or half of it when two_sided is false.
double t_prob(double df, double t, bool two_sided);

// log10 of the two-sided t_prob(df, t, true), finite also where that
// probability underflows to 0 (|t| of some hundreds at a few hundred degrees
// of freedom): there it is formed from the logarithms of the terms of the
// incomplete beta function, without squaring t.
double t_prob_log10(double df, double t);

// Critical value t with the one-sided t_prob(df, t, false) = p, 0 < p < 0.5
// (the one-sided tail never exceeds 0.5); refusals as for F_val.
double t_val(double df, double p);

// Upper-tail probability of chi-square with df degrees of freedom at x.
double chi_prob(double df, double x);

// Critical value x with chi_prob(df, x) = p, 0 < p < 1; refusals as for F_val.
double chi_val(double df, double p);

// ---------------------------------------------------------- random numbers

// The random streams of a thread share one generator state (the shuffle
// table, the generator's last output and the normal deviate gasdev keeps
// for its next call); each thread has its own, so streams on different
// threads never meet.  A stream that starts afresh (a negative seed)
// re-initialises the state and draws the same numbers on any thread.
// RandomState is a copy of the calling thread's state: work spread over
// threads gives the calling thread the state that running it on one thread
// would have left (draws counts the uniform deviates drawn, so that a part
// that drew none can be told from one that did).
struct RandomState {
    long shuffle[32];
    long last_out;
    bool gauss_cached;
    double gauss_value;
    unsigned long draws;
};
RandomState GetRandomState();
void SetRandomState(const RandomState& state);

// Uniform deviate in (0, 1) from the thread's generator.  A stream <= 0, and
// the first call of the thread, re-initialise the shared shuffle table
// (from -stream, or from 1).  The stream is left in 1..2^31-2; a stream
// outside that range (a seed of 2^31 - 1 or more in magnitude) is first
// reduced modulo 2^31 - 1.
double ran1(long& idum);

// Starts a stream as ran1 does before its draw, without drawing: a stream
// <= 0, and the thread's first draw, re-initialise the shared shuffle table;
// the stream is left in 1..2^31-2.
void StartStream(long& idum);

// out[0 .. count-1] become the next count values of ran1(idum), and the
// stream and the thread's state are left as those count calls leave them;
// faster than the calls one by one.
void ran1_fill(long& idum, double* out, std::size_t count);

// Uniform deviate in (a, b); a positive stream is negated first, so every
// call re-initialises the shared table from the current stream value.
// Throws "b must larger than a! StatFunc::UniformDev" unless a < b.
double UniformDev(double a, double b, long& idum);

// Whole number in lo..hi from the walk x -> 5x mod 4m on the stream (m the
// smallest power of two >= 2 covering the range); the stream receives the
// last x.  Throws a composed message when hi < lo, when the range is 2^58 or
// wider, or when the stream's walk is a cycle that never enters the range.
long RandAbs(long lo, long hi, long& idum);

// Standard normal deviate (polar method); the partner value of each pair is
// kept with the thread's generator state and returned by the next call.  A negative stream
// drops the cached value.
double gasdev(long& idum);

// out[0 .. count-1] become the next count values of gasdev(idum), drawn in
// order, and the stream and the thread's state (cached deviate included) are
// left as those count calls leave them; faster than the calls one by one.
void gasdev_fill(long& idum, double* out, std::size_t count);

// f[p] becomes the polar method's factor sqrt(-2 ln rr[p] / rr[p]) of a
// pair inside the unit circle (0 < rr[p] < 1), with the operations gasdev
// takes; the pair's deviates are v2 f and v1 f (see GaussTries).
void polar_factors(double* f, const double* rr, std::size_t pairs);

// v becomes n values mean + sqrt(var) * gasdev(idum), drawn in order.  A
// negative or NaN var throws a composed message.
void gasdev_seq(long& idum, std::vector<double>& v, long n, double mean, double var);

// v becomes n values with sample mean 0 and sample variance (divisor n - 1)
// var, redrawn until their sum is zero within 2^-52 (after 1000 + 20n draws,
// or once the draws hold 2e7 values, the last one, mean zero up to rounding,
// is kept); var FloatEqual to 0 gives n zeros.  Throws "Invalid size!
// StatFunc::gasdev_seq" for n <= 1 and a composed message for a negative
// var.  Costs about n draws of n values, at most about 2e7 values.
void gasdev_seq(long& idum, std::vector<double>& v, long n, double var);

// Gamma deviate with shape a > 1 and scale 1 (Cheng's rejection method on
// UniformDev uniforms); another shape, which the method would reject without
// end, throws a composed message.
double cheng_gamdev(long& idum, double a);

// Chi-square deviate with df > 2 degrees of freedom; throws
// "Invalid degree of freedom! StatFunc::chidev" otherwise.
double chidev(long& idum, double df);

// ---------------------------------------------------------- FDR rules

// Step-up rule with a first-crossing choice on a sorted copy s of p: returns
// i*q/n at the first i < n with s(i) <= i*q/n < s(i+1); otherwise n*q/n when
// s(n) <= it or keep is true, else -1 (nothing passes).  One value gives q.
// Throws "Invalid size! StatFunc::ControlFDR" on an empty list.
double ControlFDR(const std::vector<double>& p, double q, bool keep);

// The same rule without the rejection value: q when no rank crosses; an
// empty list gives 0.
double ControlFDR_Zou(const std::vector<double>& p, double q);

// The same rule over n P values of which only those not above q are given
// (in any order), for scans too large to keep every P value: a value above
// q can neither reach nor lie below a rank's threshold i*q/n, so the result
// equals ControlFDR_Zou of the whole list.  The list is taken by value and
// sorted in place (move a list that is no longer needed).  n = 0 gives 0; a
// given value above q, NaN, or more values than n throw a composed message.
double ControlFDR_Zou(std::vector<double> p_not_above_q, std::size_t n, double q);

// Storey's q-value rule.  Sorts p ascending in place, fills qv with the
// monotone q-values aligned with the sorted p, returns the P-value threshold
// at level alpha and sets fdr to the estimated false-discovery rate of the
// tests strictly below it.  The threshold is the midpoint of s(i) and s(i+1)
// at the first i with qv(i) < alpha < qv(i+1).  When the q-values of the
// estimated pi0 cross alpha nowhere, they are recomputed with pi0 = 1 (the
// Benjamini-Hochberg rule; qv and fdr then use those) and the threshold is
// taken the same way from them; when even those cross nowhere, every test
// passes if they all lie below alpha (the threshold is then the midpoint of
// s(n) and 1), and otherwise the threshold is the smaller of alpha and
// s(1).  An empty p returns alpha and leaves qv and fdr untouched.
double ControlFDR_Storey(std::vector<double>& p, std::vector<double>& qv, double alpha,
                         double& fdr);

// Estimated proportion of true null hypotheses among the P values p over the
// lambda grid, at most 1.
double CalcuPi0(const std::vector<double>& p, const std::vector<double>& lambda);

// Cubic spline through (x, y) with the end slopes yp1 and ypn (a slope above
// 9.9e29 makes that end natural).  The number of knots is y2.size(), which
// the caller sets; y2 receives the second derivatives.
void spline(const std::vector<double>& x, const std::vector<double>& y, double yp1, double ypn,
            std::vector<double>& y2);

// Value y at x of the spline through (xa, ya) with second derivatives y2a.
// Throws "Bad xa input to routine splint" on two equal bracketing knots.
void splint(const std::vector<double>& xa, const std::vector<double>& ya,
            const std::vector<double>& y2a, double x, double& y);

}  // namespace StatFunc
