// General crossing histories.
//
// The ten phase-known two-locus genotypes (A/a the alleles of P1/P2 at the
// nearer locus, B/b at the next; the two gametes separated by a slash):
//   0 AB/AB  1 AB/Ab  2 Ab/Ab  3 AB/aB  4 AB/ab  5 Ab/aB  6 Ab/ab
//   7 aB/aB  8 aB/ab  9 ab/ab
// States 0-2 are P1P1 at the nearer locus, 3-6 F1, 7-9 P2P2; at the next
// locus 0, 3, 7 are P1P1, 1, 4, 5, 8 F1 and 2, 6, 9 P2P2.
#include "population/data_BxFy.h"

#include <cstring>
#include <sstream>

#include "population/KindFunc.h"

namespace {

using StepMat = double[10][10];

// One breeding step as a 10 x 10 matrix (rows: state before, columns: state
// after) for recombination fraction r between the two loci.
void step_matrix(long step, double r, StepMat& M)
{
    const double s = 1 - r;
    for (auto& row : M)
        for (double& v : row)
            v = 0;
    switch (step) {
    case 0:   // selfing
        M[0][0] = 1;
        M[1][0] = 0.25; M[1][1] = 0.5; M[1][2] = 0.25;
        M[2][2] = 1;
        M[3][0] = 0.25; M[3][3] = 0.5; M[3][7] = 0.25;
        M[4][0] = s * s / 4; M[4][1] = r * s / 2; M[4][2] = r * r / 4;
        M[4][3] = r * s / 2; M[4][4] = s * s / 2; M[4][5] = r * r / 2;
        M[4][6] = r * s / 2; M[4][7] = r * r / 4; M[4][8] = r * s / 2;
        M[4][9] = s * s / 4;
        M[5][0] = r * r / 4; M[5][1] = r * s / 2; M[5][2] = s * s / 4;
        M[5][3] = r * s / 2; M[5][4] = r * r / 2; M[5][5] = s * s / 2;
        M[5][6] = r * s / 2; M[5][7] = s * s / 4; M[5][8] = r * s / 2;
        M[5][9] = r * r / 4;
        M[6][2] = 0.25; M[6][6] = 0.5; M[6][9] = 0.25;
        M[7][7] = 1;
        M[8][7] = 0.25; M[8][8] = 0.5; M[8][9] = 0.25;
        M[9][9] = 1;
        break;
    case 1:   // backcross to P1: every gamete meets AB
        M[0][0] = 1;
        M[1][0] = 0.5; M[1][1] = 0.5;
        M[2][1] = 1;
        M[3][0] = 0.5; M[3][3] = 0.5;
        M[4][0] = s / 2; M[4][1] = r / 2; M[4][3] = r / 2; M[4][4] = s / 2;
        M[5][0] = r / 2; M[5][1] = s / 2; M[5][3] = s / 2; M[5][4] = r / 2;
        M[6][1] = 0.5; M[6][4] = 0.5;
        M[7][3] = 1;
        M[8][3] = 0.5; M[8][4] = 0.5;
        M[9][4] = 1;
        break;
    case 2:   // backcross to P2: every gamete meets ab
        M[0][4] = 1;
        M[1][4] = 0.5; M[1][6] = 0.5;
        M[2][6] = 1;
        M[3][4] = 0.5; M[3][8] = 0.5;
        M[4][4] = s / 2; M[4][6] = r / 2; M[4][8] = r / 2; M[4][9] = s / 2;
        M[5][4] = r / 2; M[5][6] = s / 2; M[5][8] = s / 2; M[5][9] = r / 2;
        M[6][6] = 0.5; M[6][9] = 0.5;
        M[7][8] = 1;
        M[8][8] = 0.5; M[8][9] = 0.5;
        M[9][9] = 1;
        break;
    default:  // -1, doubled haploids: every gamete doubled
        M[0][0] = 1;
        M[1][0] = 0.5; M[1][2] = 0.5;
        M[2][2] = 1;
        M[3][0] = 0.5; M[3][7] = 0.5;
        M[4][0] = s / 2; M[4][2] = r / 2; M[4][7] = r / 2; M[4][9] = s / 2;
        M[5][0] = r / 2; M[5][2] = s / 2; M[5][7] = s / 2; M[5][9] = r / 2;
        M[6][2] = 0.5; M[6][9] = 0.5;
        M[7][7] = 1;
        M[8][7] = 0.5; M[8][9] = 0.5;
        M[9][9] = 1;
        break;
    }
}

// Index of a valid step in the table of step matrices.
int step_index(long step)
{
    return step == -1 ? 3 : static_cast<int>(step);
}

bool valid_step(long step)
{
    return step == 0 || step == 1 || step == 2 || step == -1;
}

}  // namespace

data_BxFy::data_BxFy(long format, long popu_type, const std::vector<long>& cross)
    : data(format, popu_type, cross)
{
}

data_BxFy::data_BxFy() = default;

data_BxFy::~data_BxFy() = default;

void data_BxFy::check_steps() const
{
    for (long step : _cross_step)
        if (!valid_step(step))
            throw "Invalid cross information! data_BxFy::AddCoeff";
}

void data_BxFy::calcu_qk()
{
    // The distributions depend on the history; start afresh with each load.
    _joint = {};
    if (_cross_step.empty()) {
        // Nothing would segregate: the population would be the F1 itself.
        std::ostringstream os;
        os << "Invalid cross information: the population type";
        if (!_popu_name.empty())
            os << " \"" << _popu_name << "\"";
        os << " gives no crossing step after the F1! data_BxFy::calcu_qk";
        throw os.str();
    }
    _qk.assign(3, 0.0);
    _qk[1] = 1;
    double& q0 = _qk[0];
    double& q1 = _qk[1];
    double& q2 = _qk[2];
    for (long step : _cross_step) {
        switch (step) {
        case 0:
            q0 = q0 + q1 / 4;
            q2 = q2 + q1 / 4;
            q1 = q1 / 2;
            break;
        case 1:
            q0 = q0 + q1 / 2;
            q1 = q1 / 2 + q2;
            q2 = 0;
            break;
        case 2:
            q2 = q2 + q1 / 2;
            q1 = q1 / 2 + q0;
            q0 = 0;
            break;
        case -1:
            q0 = q0 + q1 / 2;
            q2 = q2 + q1 / 2;
            q1 = 0;
            break;
        default:
            throw "Invalid cross information! data_BxFy::AddCoeff";
        }
    }
}

double data_BxFy::AddCoeff() const
{
    if (_qk.size() >= 3)
        return _qk[0] + _qk[2];
    // Not loaded yet: the same frequencies from the history.
    data_BxFy tmp(_format, _popu_type, _cross_step);
    tmp.calcu_qk();
    return tmp._qk[0] + tmp._qk[2];
}

const data_BxFy::joint_dist& data_BxFy::joint_of(double r) const
{
    std::uint64_t key;
    std::memcpy(&key, &r, sizeof key);
    joint_dist& e = _joint[(key * 0x9E3779B97F4A7C15ull) >> 58];
    static_assert(kJointSlots == 64, "the slot index takes the top 6 bits");
    if (e.used && e.key == key)
        return e;

    check_steps();
    // The step matrices of this fraction, built once each.
    StepMat M[4];
    bool built[4] = {false, false, false, false};
    double d[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};   // the F1, AB/ab
    double next[10];
    for (long step : _cross_step) {
        const int k = step_index(step);
        if (!built[k]) {
            step_matrix(step, r, M[k]);
            built[k] = true;
        }
        // Row vector times matrix; every entry sums over the states before
        // the step in increasing order.
        for (double& v : next)
            v = 0.0;
        for (int j = 0; j < 10; ++j) {
            const double dj = d[j];
            for (int i = 0; i < 10; ++i)
                next[i] += M[k][j][i] * dj;
        }
        std::memcpy(d, next, sizeof d);
    }

    e.g[0] = d[0] + d[1] + d[2];
    e.g[1] = d[3] + d[4] + d[5] + d[6];
    e.g[2] = d[7] + d[8] + d[9];
    e.J[0][0] = d[0]; e.J[0][1] = d[1];        e.J[0][2] = d[2];
    e.J[1][0] = d[3]; e.J[1][1] = d[4] + d[5]; e.J[1][2] = d[6];
    e.J[2][0] = d[7]; e.J[2][1] = d[8];        e.J[2][2] = d[9];
    e.key = key;
    e.used = true;
    return e;
}

void data_BxFy::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    const joint_dist& e = joint_of(r);
    KindFunc::clear_H(H);
    const unsigned cols = KindFunc::cols_F2(_mk_codon, code);
    for (int i = 0; i < 3; ++i) {
        if (!(e.g[i] > 0))
            continue;
        for (int j = 0; j < 3; ++j)
            if (cols & (1u << j))
                H[i][j] = e.J[i][j] / e.g[i];
    }
}
