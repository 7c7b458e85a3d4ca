// Normal deviates of StatFunc::gasdev drawn one try of the polar method at a
// time, from copies of the thread's generator state.  A loop that waits on
// long chains of dependent operations (the Gibbs chain on one thread) can
// draw between its steps, and the processor then overlaps the draws with
// those waits.  The values, the stream and the thread's state left behind
// are exactly those of gasdev called one by one.
#pragma once

#include <cstddef>

#include "foundation/ParkMiller.h"
#include "foundation/StatFunc.h"

class GaussTries {
public:
    // Takes copies of the thread's state as gasdev's next call finds it (a
    // negative stream drops the kept deviate) and starts the stream as that
    // call's first uniform deviate would.  For a run that draws at least
    // one try before Finish.
    explicit GaussTries(long& stream);

    // The deviate the thread kept from its last pair, which gasdev hands out
    // before it draws: true with its value when there is one; it is then no
    // longer kept.
    bool TakeKept(double& value);

    // One try of the polar method: the pair v1, v2 of its two uniform
    // deviates and r = v1^2 + v2^2, written either way.  True when the pair
    // lies inside the unit circle: its deviates are then gasdev's next two,
    // v2 f and v1 f (the second the partner gasdev keeps for its next call)
    // with the factor f of StatFunc::polar_factors.  The logarithm and root
    // are left to the bulk, so that a try takes no call and few registers.
    bool Try(double& v1, double& v2, double& r)
    {
        // Both steps from the same value, then the two shuffles in order.
        const long a = park_miller::mul_mod(park_miller::kIA, _stream);
        _stream = park_miller::mul_mod(park_miller::kIA2, _stream);
        v1 = 2.0 * park_miller::shuffle(a, _table, _last_out) - 1.0;
        v2 = 2.0 * park_miller::shuffle(_stream, _table, _last_out) - 1.0;
        r = v1 * v1 + v2 * v2;
        ++_tries;
        return r < 1.0 && r != 0.0;
    }

    // The second deviate of the last pair the thread drew before, which
    // gasdev keeps once it is handed out too.
    double LastPartner() const { return _state.gauss_value; }

    // Leaves the stream and the thread's state as the calls one by one leave
    // them: partner is the second deviate of the last pair inside (or
    // LastPartner when no try was inside), partner_kept when it is still to
    // be handed out by gasdev's next call.
    void Finish(long& stream, double partner, bool partner_kept) const;

private:
    StatFunc::RandomState _state;   // the thread's state once the stream is started
    long _stream;
    long _last_out;
    long _table[park_miller::kNTab];
    unsigned long _tries = 0;
};
