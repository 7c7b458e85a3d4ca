#include "foundation/GaussTries.h"

#include <algorithm>

GaussTries::GaussTries(long& stream)
{
    _state = StatFunc::GetRandomState();
    if (stream < 0) _state.gauss_cached = false;
    // Starting the stream leaves a kept deviate alone.
    StatFunc::StartStream(stream);
    const StatFunc::RandomState started = StatFunc::GetRandomState();
    std::copy(started.shuffle, started.shuffle + park_miller::kNTab, _table);
    _last_out = started.last_out;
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
    st.draws += 2 * _tries;
    StatFunc::SetRandomState(st);
    stream = _stream;
}
