// The whole pipeline of the full-epistasis models with their pair
// selectors, as the factory builds them for an F2 with the settings
// epistasis, higher-order epistasis and two-dimensional scan on: a pair
// with a dominance-by-dominance effect only, planted between two markers
// without main effects, is found by the two-dimensional scan (which tests
// all four epistasis columns, in every environment when there are several)
// and reported with its DD effect and epistatic heterosis.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../mapping/EpiFixture.h"
#include "DomEpiFixture.h"
#include "foundation/GlobVarb.h"
#include "mapping/mk_slct_DIE_B.h"
#include "mapping/mk_slct_DI_B.h"
#include "models/DomEpi.h"
#include "models/MCIM_DIE_B.h"
#include "models/MCIM_DI_B.h"
#include "population/data.h"

namespace {

class Pipeline : public domepi::Settings {};

TEST_F(Pipeline, TheTwoDimensionalScanFindsADominanceByDominancePair)
{
    g_MapEpi = true;
    g_MapHighOrderEpi = true;
    g_2D_scan = true;
    g_SupGenPre = true;
    g_GibbsSmplSize = 0;
    g_wk_spd = 2.0;
    g_SL_QTL = 0.05;
    g_precision = 4;

    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 6, 100);
    s.n = 300;
    s.seed = 31;
    // One additive QTL as a cofactor; the pair: chromosome 1 marker 4 (60
    // cM) and chromosome 2 marker 3 (40 cM), DD effect 4 (+-1 on the trait).
    s.qtl = {{0, 10.0, 0.8, 0.0}};
    simpopu::Files f;
    simpopu::write(s, f);
    for (std::size_t i = 0; i < f.y[0].size(); ++i) {
        const double d1 = f.geno[0][i][3] == 1 ? 0.5 : -0.5;
        const double d2 = f.geno[1][i][2] == 1 ? 0.5 : -0.5;
        f.y[0][i] += 4.0 * d1 * d2;
    }
    epifix::plant(f, {});

    data* p = simpopu::load_files(simpopu::Kind::F2, f);
    // The model and selector the factory gives an F2 of one environment
    // with these settings.
    std::unique_ptr<MCIM> m(new MCIM_DI_B(p, new mk_slct_DI_B(p)));
    std::ostringstream progress;
    std::streambuf* old = std::cout.rdbuf(progress.rdbuf());
    try {
        m->implement(0);
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);

    // The pair between interval 4 (chromosome 1, markers 4-5) or its
    // neighbour and interval 9 (chromosome 2, markers 3-4) or its neighbour.
    ASSERT_GE(m->_epi_num[0], 1);
    long found = -1;
    for (long k = 0; k < m->_epi_num[0]; ++k) {
        const double x1 = m->_data->M0_M_dst(m->_epi_itvl[0][0][k]) + m->_epi_dst[0][0][k];
        const double x2 = m->_data->M0_M_dst(m->_epi_itvl[0][1][k]) + m->_epi_dst[0][1][k];
        if (m->_data->LG(m->_epi_itvl[0][0][k]) == 0 && m->_data->LG(m->_epi_itvl[0][1][k]) == 1 &&
            std::fabs(x1 - 60.0) <= 12.0 && std::fabs(x2 - 40.0) <= 12.0)
            found = k;
    }
    ASSERT_GE(found, 0) << "the planted pair";
    EXPECT_LT(m->_dd_P[0][found], 0.05);
    EXPECT_NEAR(m->_dd[0][found], 4.0, 1.5);
    EXPECT_LT(std::fabs(m->_aa[0][found]), 0.4);

    MCIM_DI_B& b = dynamic_cast<MCIM_DI_B&>(*m);
    ASSERT_EQ(b._epi_kept[0][found], 1);
    EXPECT_NEAR(b._Hr_qq[0][found], b._dd[0][found] / 4 - (b._aa_P[0][found] > g_SL_QTL ? 0.0 : b._aa[0][found]),
                1e-12)
        << "loci on different chromosomes: -aa + dd/4";

    std::ostringstream file;
    m->output(file, g_precision, 15, true, true);
    const std::string text = file.str();
    for (const char* block : {"_plot_QTL", "_plot_epistasis", "_epistasis_effect",
                              "_epistasis_heritability", "_epistasis_heterosis",
                              "_genotype_value"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
    // Header and pair lines have the same number of fields.
    const std::size_t fields = ls::tokens(m->_epi_eff_lines[0][0]).size();
    EXPECT_EQ(fields, 20u);
    for (const std::string& line : m->_epi_eff_lines[0]) EXPECT_EQ(ls::tokens(line).size(), fields);
}

TEST_F(Pipeline, WithEnvironmentsThePairScanTestsEveryKindInEveryEnvironment)
{
    g_MapEpi = true;
    g_MapHighOrderEpi = true;
    g_2D_scan = true;
    g_SupGenPre = false;
    g_GibbsSmplSize = 0;
    g_wk_spd = 4.0;
    g_SL_QTL = 0.05;
    g_precision = 4;

    // Two environments; the pair of the test above with its DD effect in
    // every environment.
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 6, 100);
    s.n = 150;
    s.envs = 2;
    s.seed = 32;
    s.qtl = {{0, 10.0, 0.8, 0.0}};
    simpopu::Files f;
    simpopu::write(s, f);
    for (std::size_t r = 0; r < f.y[0].size(); ++r) {
        const std::size_t i = r % static_cast<std::size_t>(s.n);
        const double d1 = f.geno[0][i][3] == 1 ? 0.5 : -0.5;
        const double d2 = f.geno[1][i][2] == 1 ? 0.5 : -0.5;
        f.y[0][r] += 4.0 * d1 * d2;
    }
    epifix::plant(f, {});

    data* p = simpopu::load_files(simpopu::Kind::F2, f);
    std::unique_ptr<MCIM> m(new MCIM_DIE_B(p, new mk_slct_DIE_B(p)));
    std::ostringstream progress;
    std::streambuf* old = std::cout.rdbuf(progress.rdbuf());
    try {
        m->implement(0);
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);

    long found = -1;
    for (long k = 0; k < m->_epi_num[0]; ++k) {
        const double x1 = m->_data->M0_M_dst(m->_epi_itvl[0][0][k]) + m->_epi_dst[0][0][k];
        const double x2 = m->_data->M0_M_dst(m->_epi_itvl[0][1][k]) + m->_epi_dst[0][1][k];
        if (m->_data->LG(m->_epi_itvl[0][0][k]) == 0 && m->_data->LG(m->_epi_itvl[0][1][k]) == 1 &&
            std::fabs(x1 - 60.0) <= 12.0 && std::fabs(x2 - 40.0) <= 12.0)
            found = k;
    }
    ASSERT_GE(found, 0) << "the planted pair";
    EXPECT_LT(m->_dd_P[0][found], 0.05);
    EXPECT_NEAR(m->_dd[0][found], 4.0, 1.5);
    // 8 location fields, 12 for the fixed kinds, 24 for the environment
    // kinds in two environments.
    for (const std::string& line : m->_epi_eff_lines[0]) EXPECT_EQ(ls::tokens(line).size(), 44u);
    std::ostringstream file;
    m->output(file, g_precision, 15, false, false);
    EXPECT_NE(file.str().find("Hr(qqe2)"), std::string::npos);
}

}  // namespace
