// QTL genotype probabilities and design coefficients of the population object.
//
// For a point between two markers, the likelihood of the marker codes on each
// side is the row sum of the product of one-step transition matrices of the
// kind (calcu_H), walked outward from the point until a marker that fixes the
// genotype; the posterior multiplies both sides with the prior _qk.  The step
// matrices between neighbouring markers depend only on the interval and the
// code reached, so they are computed once per (interval, code).  The paths of
// codes the walks of a scan interval take are laid out once per interval, in
// trees shared by the genotypes whose codes agree as far as their walks go;
// the genotypes with the same pair of paths form a class, whose
// probabilities are the same numbers at every point.  At each point only the
// steps from the point change: the trees' products are formed once per point
// and node, and the probabilities once per class, shared by every
// observation of its genotypes and by xA and xD at the same point.  The
// products are formed in the same order as a chained product of the full list
// of matrices, so caching changes no result.
#include <cstring>
#include <sstream>

#include "foundation/CommFunc.h"
#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/WorkerPool.h"
#include "population/data.h"

namespace {

using Mat3 = std::array<double, 9>;

// Four values side by side, one lane per scan point, and the lanes of a
// matrix or a vector: PointCoeffs takes four points' products at once.
typedef double Lanes4 __attribute__((vector_size(32)));
constexpr std::size_t Lanes = 4;
using LaneMat3 = std::array<Lanes4, 9>;
using LaneVec3 = std::array<Lanes4, 3>;

// T = R * M for row-major 3 x 3 matrices, every entry summed from 0 in
// increasing k, as MatFunc::multi_multiply forms a chained product.
inline void mat3_mul(const Mat3& R, const Mat3& M, Mat3& T)
{
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double sum = 0.0;
            sum += R[3 * a] * M[b];
            sum += R[3 * a + 1] * M[3 + b];
            sum += R[3 * a + 2] * M[6 + b];
            T[3 * a + b] = sum;
        }
    }
}

// T = R * M lane by lane, M shared by the lanes: in every lane the
// operations of mat3_mul.
inline void lane_mat3_mul(const LaneMat3& R, const Mat3& M, LaneMat3& T)
{
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            Lanes4 sum = {0.0, 0.0, 0.0, 0.0};
            sum += R[3 * a] * M[b];
            sum += R[3 * a + 1] * M[3 + b];
            sum += R[3 * a + 2] * M[6 + b];
            T[3 * a + b] = sum;
        }
    }
}

// The class of the genotypes whose walks end at the leaves left and right
// (-1: no walk on the right), made when it is new: by_left lists per left
// leaf its classes with their right leaves.
int class_of(std::vector<std::vector<std::pair<int, int>>>& by_left, std::vector<int>& cls_left,
             std::vector<int>& cls_right, int left, int right)
{
    if (by_left.size() <= static_cast<std::size_t>(left))
        by_left.resize(static_cast<std::size_t>(left) + 1);
    for (const auto& rc : by_left[left])
        if (rc.first == right)
            return rc.second;
    const int cls = static_cast<int>(cls_left.size());
    cls_left.push_back(left);
    cls_right.push_back(right);
    by_left[left].emplace_back(right, cls);
    return cls;
}

// The codes that end a walk: the P1 and P2 codes, and the F1P1 code where
// the kind lets it fix the genotype.
struct walk_stop {
    char p1 = '\0', p2 = '\0', f1p1 = '\0';
    bool use_f1p1 = false;
    walk_stop(const std::vector<char>& codon, bool stop_at_F1P1)
    {
        if (codon.size() > 0)
            p1 = codon[0];
        if (codon.size() > 1)
            p2 = codon[1];
        if (codon.size() > 3 && stop_at_F1P1) {
            f1p1 = codon[3];
            use_f1p1 = true;
        }
    }
    bool operator()(char c) const { return c == p1 || c == p2 || (use_f1p1 && c == f1p1); }
};

}  // namespace

void data::reset_prob_cache() const
{
    _pc = prob_cache();
}

void data::prepare_prob_cache() const
{
    if (_pc.ready && _pc.map_function == g_map_function)
        return;
    _pc = prob_cache();
    _pc.slot.fill(-1);
    _pc.H.assign(3, std::vector<double>(3, 0.0));
    _pc.lg_base.assign(static_cast<std::size_t>(_LG_num), 0);
    long total = 0;
    for (long lg = 0; lg < _LG_num; ++lg) {
        _pc.lg_base[lg] = total;
        total += _mk_num[lg];
    }
    _pc.itvl_num = total;
    _pc.map_function = g_map_function;
    _pc.ready = true;

    // An F1P1 ("P1 or F1") code ends a walk only where the kind lets it fix
    // the genotype, i.e. its transition matrix keeps a single column; where it
    // leaves two genotypes open the walk goes on to the next marker.
    if (_mk_codon.size() > 3) {
        Mat3 h;
        fill_H(h, 0.25, _mk_codon[3]);
        int cols = 0;
        for (int j = 0; j < 3; ++j)
            if (h[j] != 0.0 || h[3 + j] != 0.0 || h[6 + j] != 0.0)
                ++cols;
        _pc.stop_at_F1P1 = cols <= 1;
    }

    // Register every code character in use up front, so that the tables do
    // not grow (and move) while a walk holds references into them.
    code_slot('.');
    for (char c : _mk_codon)
        if (c != '\0')
            code_slot(c);
    for (const auto& group : _mk_gen)
        for (const auto& codes : group)
            for (char c : codes)
                code_slot(c);
}

long data::code_slot(char c) const
{
    int& s = _pc.slot[static_cast<unsigned char>(c)];
    if (s < 0) {
        s = static_cast<int>(_pc.slot_num++);
        _pc.slot_code.push_back(c);
        _pc.H_left.emplace_back(static_cast<std::size_t>(_pc.itvl_num));
        _pc.H_right.emplace_back(static_cast<std::size_t>(_pc.itvl_num));
        _pc.H_left_done.emplace_back(static_cast<std::size_t>(_pc.itvl_num), 0);
        _pc.H_right_done.emplace_back(static_cast<std::size_t>(_pc.itvl_num), 0);
    }
    return s;
}

void data::fill_H(Mat3& out, double r, char code) const
{
    std::vector<std::vector<double>>& H = _pc.H;
    if (H.size() != 3)
        H.assign(3, std::vector<double>(3, 0.0));
    for (auto& row : H)
        row.assign(3, 0.0);
    calcu_H(H, r, code);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = (i < static_cast<int>(H.size()) && j < static_cast<int>(H[i].size())) ? H[i][j] : 0.0;
}

const data::Mat3& data::step_left(long lg, long i, long slot) const
{
    const long idx = _pc.lg_base[lg] + i;
    if (!_pc.H_left_done[slot][idx]) {
        fill_H(_pc.H_left[slot][idx], GenetFunc::r(_dst[lg][i + 1]), _pc.slot_code[slot]);
        _pc.H_left_done[slot][idx] = 1;
    }
    return _pc.H_left[slot][idx];
}

const data::Mat3& data::step_right(long lg, long i, long slot) const
{
    const long idx = _pc.lg_base[lg] + i;
    if (!_pc.H_right_done[slot][idx]) {
        fill_H(_pc.H_right[slot][idx], GenetFunc::r(_dst[lg][i]), _pc.slot_code[slot]);
        _pc.H_right_done[slot][idx] = 1;
    }
    return _pc.H_right[slot][idx];
}

void data::walk_side(Vec3& p, long g, long lg, long mk, const Mat3& first, int dir) const
{
    const std::vector<char>& codes = _mk_gen[lg][g];
    const long n = _mk_num[lg];
    const walk_stop stops(_mk_codon, _pc.stop_at_F1P1);

    Mat3 R = first;
    Mat3 T;
    long i = mk;
    char c = codes[i];
    while (!stops(c)) {
        i += dir;
        if (i < 0 || i >= n)
            break;
        c = codes[i];
        const long s = slot_of(c);
        mat3_mul(R, dir < 0 ? step_left(lg, i, s) : step_right(lg, i, s), T);
        R = T;
    }
    for (int a = 0; a < 3; ++a)
        p[a] = R[3 * a] + R[3 * a + 1] + R[3 * a + 2];
}

void data::restrict_by_code(Vec3& p, char code) const
{
    const std::size_t n = _mk_codon.size();
    if (n > 0 && code == _mk_codon[0]) {
        p[1] = 0;
        p[2] = 0;
    } else if (n > 1 && code == _mk_codon[1]) {
        p[0] = 0;
        p[1] = 0;
    } else if (n >= 3 && code == _mk_codon[2]) {
        p[0] = 0;
        p[2] = 0;
    } else if (n > 3 && code == _mk_codon[3]) {
        p[2] = 0;
    } else if (n == 5 && code == _mk_codon[4]) {
        p[0] = 0;
    }
}

void data::posterior(Vec3& p, long g, long lg, long mkL, long mkR, const Vec3& pL,
                     const Vec3& pR) const
{
    if (_qk.size() < 3)
        throw "The prior QTL genotype frequencies of the population are not set! data::calcu_pk";
    for (int i = 0; i < 3; ++i)
        p[i] = _qk[i] * (pL[i] * pR[i]);
    const double s = p[0] + p[1] + p[2];
    if (!(s > 0)) {
        // The codes around the point cannot arise in this population.
        std::ostringstream os;
        os << "The marker genotypes of ind. "
           << (g < static_cast<long>(_gen_name.size()) ? _gen_name[g] : std::to_string(g + 1))
           << " in the " << (lg + 1) << "th linkage group";
        if (mkR - mkL == 2)
            os << " around marker " << (mkL + 2);
        else
            os << " between markers " << (mkL + 1) << " and " << (mkR + 1);
        os << " are impossible in this population (every QTL genotype has probability 0)! data::calcu_pk";
        throw os.str();
    }
    for (int i = 0; i < 3; ++i)
        p[i] = p[i] / s;
}

// ----------------------------------------------------------- public walk

void data::calcu_pL(std::vector<double>& p, long g, long lg, long mk, double r, char code) const
{
    prepare_prob_cache();
    Vec3 v{1.0, 1.0, 1.0};
    if (mk >= 0) {
        Mat3 first;
        fill_H(first, r, _mk_gen[lg][g][mk]);
        walk_side(v, g, lg, mk, first, -1);
    }
    restrict_by_code(v, code);
    p.assign(v.begin(), v.end());
}

void data::calcu_pR(std::vector<double>& p, long g, long lg, long mk, double r, char code) const
{
    prepare_prob_cache();
    Vec3 v{1.0, 1.0, 1.0};
    if (mk < _mk_num[lg]) {
        Mat3 first;
        fill_H(first, r, _mk_gen[lg][g][mk]);
        walk_side(v, g, lg, mk, first, +1);
    }
    restrict_by_code(v, code);
    p.assign(v.begin(), v.end());
}

void data::calcu_pk(std::vector<double>& p, long g, long lg, long mkL, long mkR, double rL,
                    double rR, char code)
{
    if (g < 0 || lg < 0 || mkR < 0 || !(rL >= 0 && rL <= 0.5) || !(rR >= 0 && rR <= 0.5))
        throw "Illegal inputted parameters! data::calcu_pk";
    std::vector<double> pL, pR;
    calcu_pL(pL, g, lg, mkL, rL, code);
    calcu_pR(pR, g, lg, mkR, rR, code);
    Vec3 a{pL[0], pL[1], pL[2]}, b{pR[0], pR[1], pR[2]}, v;
    posterior(v, g, lg, mkL, mkR, a, b);
    p.assign(v.begin(), v.end());
}

// --------------------------------------------------------- scan points

void data::check_point(const char* who, long t, long lg, long mk) const
{
    if (t < 0 || t >= static_cast<long>(_gen_idx.size()) || lg < 0 || lg >= _LG_num || mk < 0 ||
        mk >= _mk_num[lg]) {
        std::ostringstream os;
        os << "Illegal inputted parameters! " << who << " (trait " << (t + 1) << ", linkage group "
           << (lg + 1) << ", interval " << (mk + 1) << ")";
        throw os.str();
    }
}

int data::walk_leaf(prob_cache::walk_tree& tree, long g, long lg, long mk, int dir)
{
    const std::vector<char>& codes = _mk_gen[lg][g];
    const long n = _mk_num[lg];
    const walk_stop stops(_mk_codon, _pc.stop_at_F1P1);
    const long S = _pc.slot_num;

    auto new_node = [&](int parent, char code) {
        const int k = static_cast<int>(tree.parent.size());
        tree.parent.push_back(parent);
        tree.code.push_back(code);
        tree.step.emplace_back();
        tree.child.resize(static_cast<std::size_t>((k + 1) * S), -1);
        return k;
    };
    char c = codes[mk];
    long s = slot_of(c);
    if (s >= static_cast<long>(tree.root.size()) || S != static_cast<long>(tree.root.size()))
        throw "Marker codes changed after the genotype probabilities were prepared! data::xA";
    int node = tree.root[s];
    if (node < 0) {
        node = new_node(-1, c);
        tree.root[s] = node;
    }
    // The same steps, in the same order, as walk_side; a step already taken
    // by another genotype with the same codes is shared.
    long i = mk;
    while (!stops(c)) {
        i += dir;
        if (i < 0 || i >= n)
            break;
        c = codes[i];
        s = slot_of(c);
        int next = tree.child[node * S + s];
        if (next < 0) {
            const Mat3& step = dir < 0 ? step_left(lg, i, s) : step_right(lg, i, s);
            next = new_node(node, c);
            tree.step[next] = step;
            tree.child[node * S + s] = next;
        }
        node = next;
    }
    return node;
}

const data::Vec3& data::node_sum(prob_cache::walk_tree& tree, int k, double r)
{
    if (tree.R.size() < tree.parent.size()) {
        tree.R.resize(tree.parent.size());
        tree.sum.resize(tree.parent.size());
        tree.R_stamp.resize(tree.parent.size(), 0);
    }
    if (tree.R_stamp[k] == _pc.stamp)
        return tree.sum[k];
    // The nodes from k up to the first one known at this point, then their
    // products downward: the root's step from the point first, then each
    // marker's step, as walk_side multiplies them.
    std::vector<int>& chain = _pc.chain;
    chain.clear();
    for (int j = k; j >= 0 && tree.R_stamp[j] != _pc.stamp; j = tree.parent[j])
        chain.push_back(j);
    for (std::size_t c = chain.size(); c-- > 0;) {
        const int j = chain[c];
        const int up = tree.parent[j];
        if (up < 0)
            fill_H(tree.R[j], r, tree.code[j]);
        else
            mat3_mul(tree.R[up], tree.step[j], tree.R[j]);
        const Mat3& R = tree.R[j];
        for (int a = 0; a < 3; ++a)
            tree.sum[j][a] = R[3 * a] + R[3 * a + 1] + R[3 * a + 2];
        tree.R_stamp[j] = _pc.stamp;
    }
    return tree.sum[k];
}

int data::gen_class(long g)
{
    if (_pc.gen_cls_stamp[g] == _pc.itvl_stamp)
        return _pc.gen_cls[g];
    const long lg = _pc.it_lg, mk = _pc.it_mk;
    const int left = walk_leaf(_pc.it_left, g, lg, mk, -1);
    const int right = mk + 1 < _mk_num[lg] ? walk_leaf(_pc.it_right, g, lg, mk + 1, +1) : -1;
    const std::size_t classes = _pc.cls_left.size();
    const int cls = class_of(_pc.cls_by_left, _pc.cls_left, _pc.cls_right, left, right);
    if (_pc.cls_left.size() > classes) {
        _pc.cls_p.emplace_back();
        _pc.cls_p_stamp.push_back(0);
    }
    _pc.gen_cls[g] = cls;
    _pc.gen_cls_stamp[g] = _pc.itvl_stamp;
    return cls;
}

void data::begin_point(long lg, long mk, double rL, double rR)
{
    if (!(rL >= 0 && rL <= 0.5) || !(rR >= 0 && rR <= 0.5))
        throw "Illegal inputted parameters! data::calcu_pk";
    prepare_prob_cache();
    const bool same_itvl = _pc.itvl_set && _pc.it_lg == lg && _pc.it_mk == mk;
    if (same_itvl && _pc.point_set && std::memcmp(&_pc.pt_rL, &rL, sizeof rL) == 0 &&
        std::memcmp(&_pc.pt_rR, &rR, sizeof rR) == 0)
        return;
    if (!same_itvl) {
        // A new interval: its walk trees and genotype classes start empty.
        _pc.itvl_set = true;
        _pc.it_lg = lg;
        _pc.it_mk = mk;
        for (prob_cache::walk_tree* tree : {&_pc.it_left, &_pc.it_right}) {
            tree->parent.clear();
            tree->code.clear();
            tree->step.clear();
            tree->child.clear();
            tree->root.assign(static_cast<std::size_t>(_pc.slot_num), -1);
        }
        _pc.cls_by_left.clear();
        _pc.cls_left.clear();
        _pc.cls_right.clear();
        _pc.cls_p.clear();
        _pc.cls_p_stamp.clear();
        if (_pc.gen_cls.size() != static_cast<std::size_t>(_gen_num)) {
            _pc.gen_cls.assign(static_cast<std::size_t>(_gen_num), -1);
            _pc.gen_cls_stamp.assign(static_cast<std::size_t>(_gen_num), 0);
        }
        if (++_pc.itvl_stamp == 0) {
            std::fill(_pc.gen_cls_stamp.begin(), _pc.gen_cls_stamp.end(), 0);
            _pc.itvl_stamp = 1;
        }
    }
    _pc.point_set = true;
    _pc.pt_rL = rL;
    _pc.pt_rR = rR;
    _pc.pt_on_marker = CommFunc::FloatEqual(rL, 0);
    if (++_pc.stamp == 0) {
        for (prob_cache::walk_tree* tree : {&_pc.it_left, &_pc.it_right})
            std::fill(tree->R_stamp.begin(), tree->R_stamp.end(), 0);
        std::fill(_pc.cls_p_stamp.begin(), _pc.cls_p_stamp.end(), 0);
        _pc.stamp = 1;
    }
}

// The probabilities of genotype g at the point, computed once per class:
// every genotype of a class has the same walks, so the same numbers; the
// first genotype of a class computes them (and names itself when its codes
// are impossible, as it would first).
const data::Vec3& data::point_prob(long g)
{
    const int cls = gen_class(g);
    Vec3& p = _pc.cls_p[cls];
    if (_pc.cls_p_stamp[cls] == _pc.stamp)
        return p;
    const long lg = _pc.it_lg, mk = _pc.it_mk;
    const int left = _pc.cls_left[cls], right = _pc.cls_right[cls];
    const char code = _pc.pt_on_marker ? _mk_gen[lg][g][mk] : '.';

    Vec3 pL = node_sum(_pc.it_left, left, _pc.pt_rL);
    restrict_by_code(pL, code);
    Vec3 pR{1.0, 1.0, 1.0};
    if (right >= 0)
        pR = node_sum(_pc.it_right, right, _pc.pt_rR);
    restrict_by_code(pR, code);
    posterior(p, g, lg, mk, mk + 1, pL, pR);
    _pc.cls_p_stamp[cls] = _pc.stamp;
    return p;
}

void data::xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR)
{
    check_point("data::xA", t, lg, mk);
    begin_point(lg, mk, rL, rR);
    const std::vector<long>& idx = _gen_idx[t];
    x.resize(idx.size());
    for (std::size_t k = 0; k < idx.size(); ++k) {
        const Vec3& p = point_prob(idx[k]);
        x[k] = p[0] - p[2];
    }
}

void data::xD(std::vector<double>& x, long t, long lg, long mk, double rL, double rR)
{
    check_point("data::xD", t, lg, mk);
    begin_point(lg, mk, rL, rR);
    const std::vector<long>& idx = _gen_idx[t];
    x.resize(idx.size());
    for (std::size_t k = 0; k < idx.size(); ++k) {
        const Vec3& p = point_prob(idx[k]);
        x[k] = (p[1] - p[0] - p[2]) * 0.5;
    }
}

// --------------------------------------------------------- many points

void data::point_coeffs_by_point(long t, const std::vector<ScanPoint>& points,
                                 std::vector<std::vector<double>>* A,
                                 std::vector<std::vector<double>>* D)
{
    if (A != nullptr)
        A->resize(points.size());
    if (D != nullptr)
        D->resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ScanPoint& pt = points[i];
        if (A != nullptr)
            xA((*A)[i], t, pt.lg, pt.mk, pt.rL, pt.rR);
        if (D != nullptr)
            xD((*D)[i], t, pt.lg, pt.mk, pt.rL, pt.rR);
    }
}

void data::fill_group_steps(long lg) const
{
    const long n = _mk_num[lg];
    for (long s = 0; s < _pc.slot_num; ++s) {
        for (long i = 0; i + 1 < n; ++i)
            step_left(lg, i, s);
        for (long i = 1; i < n; ++i)
            step_right(lg, i, s);
    }
}

// The trees of the interval's walks over the genotypes of trait t, and their
// classes, as the one-point road lays them out.
void data::build_walks(interval_walks& w, long t)
{
    for (prob_cache::walk_tree* tree : {&w.left, &w.right})
        tree->root.assign(static_cast<std::size_t>(_pc.slot_num), -1);
    w.gen_cls.assign(static_cast<std::size_t>(_gen_num), -1);
    std::vector<std::vector<std::pair<int, int>>> by_left;
    const bool right_walk = w.mk + 1 < _mk_num[w.lg];
    w.obs_cls.clear();
    w.obs_cls.reserve(_gen_idx[t].size());
    for (long g : _gen_idx[t]) {
        if (w.gen_cls[g] < 0) {
            const int left = walk_leaf(w.left, g, w.lg, w.mk, -1);
            const int right = right_walk ? walk_leaf(w.right, g, w.lg, w.mk + 1, +1) : -1;
            const std::size_t classes = w.cls_left.size();
            w.gen_cls[g] = class_of(by_left, w.cls_left, w.cls_right, left, right);
            if (w.cls_left.size() > classes)
                w.cls_first.push_back(g);
        }
        w.obs_cls.push_back(w.gen_cls[g]);
    }
    for (std::size_t k = 0; k < w.left.parent.size(); ++k)
        if (w.left.parent[k] < 0)
            w.left_roots.push_back(static_cast<int>(k));
    for (std::size_t k = 0; k < w.right.parent.size(); ++k)
        if (w.right.parent[k] < 0)
            w.right_roots.push_back(static_cast<int>(k));
}

void data::PointCoeffs(long t, const std::vector<ScanPoint>& points,
                       std::vector<std::vector<double>>* A, std::vector<std::vector<double>>* D)
{
    const std::size_t P = points.size();
    if (A != nullptr)
        A->resize(P);
    if (D != nullptr)
        D->resize(P);
    if (P == 0)
        return;
    // An object without marker data of its own (one that hands xA and xD on
    // to another) takes its own xA and xD point by point.
    if (_mk_gen.empty() || _gen_idx.empty()) {
        point_coeffs_by_point(t, points, A, D);
        return;
    }
    auto valid = [&](const ScanPoint& pt) {
        return t >= 0 && t < static_cast<long>(_gen_idx.size()) && pt.lg >= 0 && pt.lg < _LG_num &&
               pt.mk >= 0 && pt.mk < _mk_num[pt.lg] && pt.rL >= 0 && pt.rL <= 0.5 && pt.rR >= 0 &&
               pt.rR <= 0.5;
    };
    prepare_prob_cache();

    // The intervals of the valid points, in order of their first point (a
    // point that is not valid gets its error on its own turn below).
    std::vector<int> at(P, -1);
    std::vector<interval_walks> walks;
    std::vector<char> group_done(static_cast<std::size_t>(_LG_num), 0);
    for (std::size_t i = 0; i < P; ++i) {
        const ScanPoint& pt = points[i];
        if (!valid(pt))
            continue;
        int w = -1;
        for (std::size_t k = walks.size(); k-- > 0 && w < 0;)
            if (walks[k].lg == pt.lg && walks[k].mk == pt.mk)
                w = static_cast<int>(k);
        if (w < 0) {
            w = static_cast<int>(walks.size());
            walks.emplace_back();
            walks.back().lg = pt.lg;
            walks.back().mk = pt.mk;
            if (!group_done[pt.lg]) {
                fill_group_steps(pt.lg);
                group_done[pt.lg] = 1;
            }
        }
        at[i] = w;
    }
    WorkerPool::RunOrdered(walks.size(), [&](std::size_t k) { build_walks(walks[k], t); });

    // The first step from each point to the markers of its roots, here
    // because the kind's matrices may keep a cache of their own.
    std::vector<std::vector<Mat3>> first(P);
    for (std::size_t i = 0; i < P; ++i) {
        if (at[i] < 0)
            continue;
        const interval_walks& w = walks[static_cast<std::size_t>(at[i])];
        first[i].resize(w.left_roots.size() + w.right_roots.size());
        std::size_t f = 0;
        for (int k : w.left_roots)
            fill_H(first[i][f++], points[i].rL, w.left.code[k]);
        for (int k : w.right_roots)
            fill_H(first[i][f++], points[i].rR, w.right.code[k]);
    }

    // The points in groups of up to four neighbours of one interval: their
    // trees' products are taken side by side, one lane per point (the
    // steps below the roots are the interval's), each lane with the
    // operations of its point alone.  A point that is not valid goes alone.
    std::vector<std::size_t> group_start;
    for (std::size_t i = 0; i < P; ++i)
        if (group_start.empty() || at[i] < 0 || at[i] != at[i - 1] ||
            i - group_start.back() == Lanes)
            group_start.push_back(i);
    const std::size_t groups = group_start.size();
    group_start.push_back(P);

    // Each group: the products of its trees, node after node (a parent
    // before its children); then for each point the probabilities of each
    // class in the order of the classes' first observations (the order in
    // which one observation after another would ask for them), and the
    // coefficients of the observations from their classes.
    const std::vector<long>& idx = _gen_idx[t];
    WorkerPool::RunOrdered(groups, [&](std::size_t q) {
        const std::size_t i0 = group_start[q], i1 = group_start[q + 1];
        for (std::size_t i = i0; i < i1; ++i) {
            check_point(A != nullptr ? "data::xA" : "data::xD", t, points[i].lg, points[i].mk);
            if (!valid(points[i]))
                throw "Illegal inputted parameters! data::calcu_pk";
        }
        const interval_walks& w = walks[static_cast<std::size_t>(at[i0])];
        const std::size_t L = i1 - i0;
        struct Scratch {
            std::vector<LaneMat3> RL, RR;
            std::vector<LaneVec3> sumL, sumR;
            std::vector<Lanes4> ca, cd;   // per class, one lane per point
        };
        thread_local Scratch sc;
        auto products = [&](const prob_cache::walk_tree& tree, std::size_t f0,
                            std::vector<LaneMat3>& R, std::vector<LaneVec3>& sum) {
            const std::size_t nodes = tree.parent.size();
            R.resize(nodes);
            sum.resize(nodes);
            // The roots are listed in node order, each with its first step;
            // the lanes past the group's points repeat its first point.
            std::size_t f = f0;
            for (std::size_t k = 0; k < nodes; ++k) {
                const int up = tree.parent[k];
                if (up < 0) {
                    for (std::size_t l = 0; l < Lanes; ++l) {
                        const Mat3& m = first[i0 + (l < L ? l : 0)][f];
                        for (int e = 0; e < 9; ++e) R[k][e][l] = m[e];
                    }
                    ++f;
                } else {
                    lane_mat3_mul(R[up], tree.step[k], R[k]);
                }
                for (int a = 0; a < 3; ++a)
                    sum[k][a] = R[k][3 * a] + R[k][3 * a + 1] + R[k][3 * a + 2];
            }
        };
        products(w.left, 0, sc.RL, sc.sumL);
        products(w.right, w.left_roots.size(), sc.RR, sc.sumR);
        const std::size_t C = w.cls_left.size();
        sc.ca.resize(C);
        sc.cd.resize(C);
        const int* cls = w.obs_cls.data();
        // The group's points side by side, one lane each, with the
        // operations of posterior lane by lane.  A class impossible at a
        // point is named as one observation after another would meet it:
        // the first point (in order) with an impossible class, with its
        // first such class, goes to posterior, which throws that error.
        const ScanPoint& pt0 = points[i0];
        if (_qk.size() < 3 && C > 0) {
            Vec3 p;
            posterior(p, w.cls_first[0], pt0.lg, pt0.mk, pt0.mk + 1, Vec3{}, Vec3{});
        }
        bool on_marker[Lanes];
        for (std::size_t l = 0; l < Lanes; ++l)
            on_marker[l] = l < L && CommFunc::FloatEqual(points[i0 + l].rL, 0);
        // The genotypes the code '.' keeps (restrict_by_code on ones), the
        // code of every point off the marker.
        Vec3 keep_off{1.0, 1.0, 1.0};
        restrict_by_code(keep_off, '.');
        std::size_t bad_l = L, bad_c = C;
        Vec3 bad_pL{}, bad_pR{};
        for (std::size_t c = 0; c < C; ++c) {
            const long g = w.cls_first[c];
            Vec3 keep_on{1.0, 1.0, 1.0};
            restrict_by_code(keep_on, _mk_gen[pt0.lg][g][pt0.mk]);
            LaneVec3 pL = sc.sumL[static_cast<std::size_t>(w.cls_left[c])];
            LaneVec3 pR;
            if (w.cls_right[c] >= 0)
                pR = sc.sumR[static_cast<std::size_t>(w.cls_right[c])];
            else
                pR.fill(Lanes4{1.0, 1.0, 1.0, 1.0});
            for (int a = 0; a < 3; ++a)
                for (std::size_t l = 0; l < Lanes; ++l)
                    if ((on_marker[l] ? keep_on[a] : keep_off[a]) == 0.0) {
                        pL[a][l] = 0;
                        pR[a][l] = 0;
                    }
            LaneVec3 q;
            for (int a = 0; a < 3; ++a)
                q[a] = _qk[a] * (pL[a] * pR[a]);
            const Lanes4 sum = q[0] + q[1] + q[2];
            for (std::size_t l = 0; l < bad_l; ++l)
                if (!(sum[l] > 0)) {
                    bad_l = l;
                    bad_c = c;
                    bad_pL = Vec3{pL[0][l], pL[1][l], pL[2][l]};
                    bad_pR = Vec3{pR[0][l], pR[1][l], pR[2][l]};
                }
            for (int a = 0; a < 3; ++a)
                q[a] = q[a] / sum;
            sc.ca[c] = q[0] - q[2];
            sc.cd[c] = (q[1] - q[0] - q[2]) * 0.5;
        }
        if (bad_l < L) {
            Vec3 p;
            posterior(p, w.cls_first[bad_c], pt0.lg, pt0.mk, pt0.mk + 1, bad_pL, bad_pR);
        }
        // The coefficients of the observations from their classes, the
        // group's points in one pass.
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<std::vector<double>>* out = kind == 0 ? A : D;
            if (out == nullptr)
                continue;
            const std::vector<Lanes4>& val = kind == 0 ? sc.ca : sc.cd;
            double* x[Lanes];
            for (std::size_t l = 0; l < L; ++l) {
                (*out)[i0 + l].resize(idx.size());
                x[l] = (*out)[i0 + l].data();
            }
            for (std::size_t k = 0; k < idx.size(); ++k) {
                const Lanes4& v = val[static_cast<std::size_t>(cls[k])];
                for (std::size_t l = 0; l < L; ++l)
                    x[l][k] = v[l];
            }
        }
    });
}

// --------------------------------------------------------- marker codes

void data::marker_prob(Vec3& p, long g, long lg, long mk)
{
    prepare_prob_cache();
    const std::vector<char>& codes = _mk_gen[lg][g];
    const char c = codes[mk];
    // The probabilities at the marker itself: the left walk starts at the
    // marker before, the right walk at the marker after, over the intervals
    // that join them to this marker; the marker's own code restricts.
    const double rL = GenetFunc::r(_dst[lg][mk]);
    const bool last = mk + 1 >= _mk_num[lg];
    const double rR = last ? 0.0 : GenetFunc::r(_dst[lg][mk + 1]);
    if (!(rL >= 0 && rL <= 0.5) || !(rR >= 0 && rR <= 0.5))
        throw "Illegal inputted parameters! data::calcu_pk";
    Vec3 pL{1.0, 1.0, 1.0}, pR{1.0, 1.0, 1.0};
    if (mk > 0)
        walk_side(pL, g, lg, mk - 1, step_left(lg, mk - 1, code_slot(codes[mk - 1])), -1);
    restrict_by_code(pL, c);
    if (!last)
        walk_side(pR, g, lg, mk + 1, step_right(lg, mk + 1, code_slot(codes[mk + 1])), +1);
    restrict_by_code(pR, c);
    posterior(p, g, lg, mk - 1, mk + 1, pL, pR);
}

double data::xA_Mk(long g, long lg, long mk)
{
    const char c = _mk_gen[lg][g][mk];
    const std::size_t n = _mk_codon.size();
    if (n > 0 && c == _mk_codon[0])
        return 1.0;
    if (n > 1 && c == _mk_codon[1])
        return -1.0;
    if (n > 2 && c == _mk_codon[2])
        return 0.0;
    Vec3 p;
    marker_prob(p, g, lg, mk);
    return p[0] - p[2];
}

double data::xD_Mk(long g, long lg, long mk)
{
    const char c = _mk_gen[lg][g][mk];
    const std::size_t n = _mk_codon.size();
    if (n > 0 && c == _mk_codon[0])
        return -0.5;
    if (n > 1 && c == _mk_codon[1])
        return -0.5;
    if (n > 2 && c == _mk_codon[2])
        return 0.5;
    Vec3 p;
    marker_prob(p, g, lg, mk);
    return (p[1] - p[0] - p[2]) * 0.5;
}

void data::xH_Mk(long g, long lg, long mk, double& h0, double& h1, double& h2)
{
    const char c = _mk_gen[lg][g][mk];
    const std::size_t n = _mk_codon.size();
    h0 = h1 = h2 = 0.0;
    if (n > 0 && c == _mk_codon[0]) {
        h0 = 1.0;
        return;
    }
    if (n > 1 && c == _mk_codon[1]) {
        h2 = 1.0;
        return;
    }
    if (n > 2 && c == _mk_codon[2]) {
        h1 = 1.0;
        return;
    }
    Vec3 p;
    marker_prob(p, g, lg, mk);
    // The most probable genotype; the first maximum on ties.
    int best = 0;
    if (p[1] > p[best])
        best = 1;
    if (p[2] > p[best])
        best = 2;
    (best == 0 ? h0 : best == 1 ? h1 : h2) = 1.0;
}

// ------------------------------------------------------- marker matrices

namespace {

// Fills one column per marker with f(g, lg, i) for every observation,
// computing each genotype's value once per marker.
template <typename F>
void marker_columns(const std::vector<long>& idx, long gen_num, long lg_num,
                    const std::vector<long>& mk_num,
                    const std::vector<std::vector<std::vector<double>>*>& out, F f)
{
    const std::size_t m = idx.size();
    std::vector<double> val(static_cast<std::size_t>(gen_num) * out.size());
    std::vector<char> done(static_cast<std::size_t>(gen_num));
    long col = 0;
    for (long lg = 0; lg < lg_num; ++lg) {
        for (long i = 0; i < mk_num[lg]; ++i, ++col) {
            std::fill(done.begin(), done.end(), 0);
            for (std::size_t o = 0; o < out.size(); ++o)
                (*out[o])[col].resize(m);
            for (std::size_t k = 0; k < m; ++k) {
                const long g = idx[k];
                double* v = &val[static_cast<std::size_t>(g) * out.size()];
                if (!done[g]) {
                    f(g, lg, i, v);
                    done[g] = 1;
                }
                for (std::size_t o = 0; o < out.size(); ++o)
                    (*out[o])[col][k] = v[o];
            }
        }
    }
}

}  // namespace

void data::X_mk_A(long t, std::vector<std::vector<double>>& X)
{
    X.clear();
    X.resize(static_cast<std::size_t>(_ttl_mk_num));
    marker_columns(_gen_idx[t], _gen_num, _LG_num, _mk_num, {&X},
                   [this](long g, long lg, long i, double* v) { v[0] = xA_Mk(g, lg, i); });
}

void data::X_mk_D(long t, std::vector<std::vector<double>>& X)
{
    X.clear();
    X.resize(static_cast<std::size_t>(_ttl_mk_num));
    marker_columns(_gen_idx[t], _gen_num, _LG_num, _mk_num, {&X},
                   [this](long g, long lg, long i, double* v) { v[0] = xD_Mk(g, lg, i); });
}

void data::X_mk_H(long t, std::vector<std::vector<double>>& P1, std::vector<std::vector<double>>& F1,
                  std::vector<std::vector<double>>& P2)
{
    for (auto* M : {&P1, &F1, &P2}) {
        M->clear();
        M->resize(static_cast<std::size_t>(_ttl_mk_num));
    }
    marker_columns(_gen_idx[t], _gen_num, _LG_num, _mk_num, {&P1, &F1, &P2},
                   [this](long g, long lg, long i, double* v) { xH_Mk(g, lg, i, v[0], v[1], v[2]); });
}
