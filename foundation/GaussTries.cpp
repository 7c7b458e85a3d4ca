/*
 * Works on a private snapshot of the thread's generator, which the tries advance, and publishes
 * table, last output, stream and draw count together in Finish.
 */
#include "foundation/GaussTries.h"

#include <algorithm>

GaussTries::GaussTries(long& stream)
{
    // A negative stream drops the kept deviate; starting the stream leaves
    // it alone.
    const bool drop_kept = stream < 0;
    StatFunc::StartStream(stream);
    // Read after StartStream, so the snapshot holds the started stream's table.
    _state = StatFunc::GetRandomState();
    if (drop_kept) _state.gauss_cached = false;
    std::copy(_state.shuffle, _state.shuffle + park_miller::kNTab, _table);
    _last_out = _state.last_out;
    _stream = stream;
}

bool GaussTries::TakeKept(double& value)
{
    if (!_state.gauss_cached) return false;
    _state.gauss_cached = false;
    value = _state.gauss_value;
    return true;
}

void GaussTries::Finish(long& stream, double partner, bool partner_kept) const
{
    StatFunc::RandomState st = _state;
    std::copy(_table, _table + park_miller::kNTab, st.shuffle);
    st.last_out = _last_out;
    st.gauss_cached = partner_kept;
    st.gauss_value = partner;
    // Rejected tries count too, at two uniforms each: 5 tries add 10 draws.
    st.draws += 2 * _tries;
    StatFunc::SetRandomState(st);
    stream = _stream;
}
