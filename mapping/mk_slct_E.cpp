/*
 * Forms an interval's design by multiplying marker columns by environment columns: ItvlCoeffMat
 * checks its inputs and picks the columns, and CrossEnv fills the block.
 */
#include "mapping/mk_slct_E.h"

#include <sstream>
#include <string>

mk_slct_E::mk_slct_E(data* popu) : mk_slct(popu) {}

mk_slct_E::mk_slct_E() : mk_slct() {}

mk_slct_E::~mk_slct_E() = default;

void mk_slct_E::CrossEnv(const Matrix& U, const std::vector<double>* const* cols,
                         std::size_t count, Matrix& block)
{
    const std::size_t E = U.size();
    // block must not be U or hold any of cols, since it is resized before they are read.
    block.resize(count * E);
    for (std::size_t c = 0; c < count; ++c) {
        const std::vector<double>& x = *cols[c];
        const std::size_t n = x.size();
        for (std::size_t k = 0; k < E; ++k) {
            const std::vector<double>& u = U[k];
            if (u.size() != n)
                throw "The environment design and the marker codes mismatch! mk_slct_E::CrossEnv";
            // Each marker column fills E consecutive slots: with E = 3, c = 1 and k = 2 give slot
            // 5.
            std::vector<double>& out = block[c * E + k];
            out.resize(n);
            for (std::size_t i = 0; i < n; ++i) out[i] = x[i] * u[i];
        }
    }
}

void mk_slct_E::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    if (itvl < 1 || itvl >= _mk_num) {
        std::ostringstream os;
        os << "Interval " << itvl << " is not a marker interval of the map! mk_slct_E::ItvlCoeffMat";
        throw os.str();
    }
    // Without this check an empty design would yield 2 * 0 = 0 columns and no error.
    if (_U[t].empty())
        throw "No environment design to cross the interval with! mk_slct_E::ItvlCoeffMat";
    const std::vector<double>* markers[2] = {&_X_mk_A[t][itvl - 1], &_X_mk_A[t][itvl]};
    CrossEnv(_U[t], markers, 2, block);
}
