// MCIM_I: construction, the epistasis road (Mapping, MapEpi) and the pair
// design.

#include "mapping/MCIM_I.h"

#include <iostream>
#include <memory>

#include "foundation/GlobVarb.h"
#include "mapping/mk_slct.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

// A progress message and the empty line after it.
void progress(const char* text)
{
    std::cout << text << "\n" << std::endl;
}

}  // namespace

MCIM_I::MCIM_I(data* popu, mk_slct* slct) : MCIM(popu, slct) {}

MCIM_I::MCIM_I() : MCIM() {}

MCIM_I::~MCIM_I() = default;

void MCIM_I::constr_epi_mat(long, const std::vector<double>& xA_i, const std::vector<double>&,
                            const std::vector<double>& xA_j, const std::vector<double>&,
                            Matrix& Q) const
{
    Q.resize(1);
    MatFunc::com_pdct(xA_i, xA_j, Q[0]);
}

long MCIM_I::EpiNum(long t) const
{
    // A trait outside the stored counts gives 0, so the count can be asked for before a pair has
    // been stored.
    if (t < 0 || t >= static_cast<long>(_epi_num.size())) return 0;
    return _epi_num[t];
}

void MCIM_I::Mapping()
{
    // The QTL have to exist first, because MapEpi looks for pairs among them through MIM with or
    // without the 2D scan.
    MapQTL();
    MapEpi();
}

void MCIM_I::MapEpi()
{
    if (_mk_slct == nullptr) throw "The mapping model has no selector! MCIM_I::MapEpi";
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (g_2D_scan) {
        progress("Marker interval interaction analysis ......");
        _mk_slct->SlctMkItvlPair();
        _itvl_pair_2D.clear();
        _mk_slct->candi_itvl_pair(_itvl_pair_2D);
        // A selector without pair selection gives no candidate pairs.
        _itvl_pair_2D.resize(T);
        // Each trait gets a first and a second interval list, possibly empty, so [0] and [1] can
        // be indexed even without candidates.
        for (auto& pairs : _itvl_pair_2D) pairs.resize(2);
        progress("Marker interval interaction analysis complete!");

        progress("Partial 2D genome scan for epistasis ......");
        scan_2D();
        calcu_crt_val_2D();
        // The peaks are read from the grid of scan_2D and held against the thresholds of
        // calcu_crt_val_2D, so both must have run.
        flt_scan_rst_2D(_epi_idx, _epi_itvl, _epi_dst, true);
        if (g_ShowAllPeaks) {
            flt_scan_rst_2D(_all_epi_idx, _all_epi_itvl, _all_epi_dst, false);
            Output2DPeaks(g_precision);
        }
        // The support intervals are found from the grid indices in _epi_idx, so this must precede
        // MergeEpi, which puts pairs that have no such index in front of the list.
        calcu_epi_CI();
        MIM();
        MergeEpi();
        slct_epi();
        AdjEpiPos();
        progress("Partial 2D genome scan complete!");
    } else {
        progress("Searching for epistasis among single-locus effect QTLs ......");
        MIM();
        MergeEpi();
        progress("Searching for epistasis complete!");
    }
}

void MCIM_I::epi_block(long t, long s1, double d1, long s2, double d2, Matrix& Q) const
{
    // Dominance columns are built although constr_epi_mat ignores them here, since an override in
    // a derived model may use them.
    std::vector<double> xA1, xD1, xA2, xD2;
    xA(xA1, t, s1, d1);
    xD(xD1, t, s1, d1);
    xA(xA2, t, s2, d2);
    xD(xD2, t, s2, d2);
    constr_epi_mat(t, xA1, xD1, xA2, xD2, Q);
}

void MCIM_I::qtl_blocks(long t, std::vector<Matrix>& blocks) const
{
    const std::size_t n = _QTL_itvl[t].size();
    // Stored blocks are reused only when there is exactly one per QTL: with three QTL and two
    // stored blocks, all three are built again.
    if (t < static_cast<long>(_QTL_mat.size()) && _QTL_mat[t].size() == n) {
        blocks = _QTL_mat[t];
        return;
    }
    // A trait with a single peak had no selection and so no blocks.
    blocks.assign(n, Matrix());
    for (std::size_t q = 0; q < n; ++q) constr_QTL_mat(t, _QTL_itvl[t][q], _QTL_dst[t][q], blocks[q]);
}

Hend3_ST* MCIM_I::qtl_background(long t)
{
    // The unique_ptr frees the object if a later step throws; release() hands it to the caller on
    // success.
    std::unique_ptr<Hend3_ST> obj(init_Hend3(t, 0));
    std::vector<Matrix> blocks;
    qtl_blocks(t, blocks);
    for (const Matrix& b : blocks) obj->PushBackX(b);
    return obj.release();
}
