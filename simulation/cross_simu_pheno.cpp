// The genetic model and the phenotypes of the simulated experiment: the
// variance coefficients of the bred generation, the genetic variance, the
// environment, replication and residual effects scaled to their shares, the
// genetic values of every observation and the contributions of the effects.
#include <cmath>
#include <sstream>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "simulation/cross_simu.h"

void cross_simu::gnrt_data(bool flag)
{
    init_cross();
    gnrt_popu();
    gnrt_gen_indx();
    malloc_obs();
    const double Vg = CalcuVg();
    gnrt_exp_rand_eff(Vg);
    gnrt_QTL_rand_eff(flag);
    CalcuCtrbu(_Vp);
}

void cross_simu::malloc_obs()
{
    _pheno.assign(static_cast<std::size_t>(_n_obs), 0.0);
}

void cross_simu::genotype_code(Allele a, Allele b, double& x, double& z)
{
    if (a == b) {
        x = a == 0 ? 1.0 : -1.0;
        z = -0.5;
    } else {
        x = 0.0;
        z = 0.5;
    }
}

void cross_simu::CalcuCoeff()
{
    // Genotype frequencies of P1P1, heterozygote and P2P2, from the F1 on.
    double f0 = 0, f1 = 1, f2 = 0;
    for (long code : _cross_code) {
        switch (code) {
        case 0:
            f0 += f1 / 4;
            f2 += f1 / 4;
            f1 = f1 / 2;
            break;
        case 1:
            f0 += f1 / 2;
            f1 = f1 / 2 + f2;
            f2 = 0;
            break;
        case 2:
            f2 += f1 / 2;
            f1 = f1 / 2 + f0;
            f0 = 0;
            break;
        case -1:
            f0 += f1 / 2;
            f2 += f1 / 2;
            f1 = 0;
            break;
        case 5: {
            const double h = 2 * f0 * f2;
            f0 = f0 * f0;
            f2 = f2 * f2;
            f1 = h;
            break;
        }
        case 3:
        case 4:
            break;
        default:
            throw "Invalid cross information! cross_simu::CalcuCoeff";
        }
    }
    // The variances of the additive code x (1, 0, -1) and of the dominance
    // code z (-1/2 for homozygotes, 1/2 for heterozygotes), the shares of A^2
    // and D^2 in the genetic variance, and their covariance, which enters it
    // as 2 cov A D.  Var x = (f0 + f2) - (f0 - f2)^2 is 1 - f1 wherever
    // f0 = f2, but a quarter in a first backcross; var z = f1 (1 - f1), 1/4
    // in an F2 and a backcross, as the mapping models measure dominance; the
    // covariance -(f0 - f2) f1 is 0 wherever f0 = f2 and -1/4 in a first
    // backcross to P1, where z = 1/2 - x.
    _coef_a = (f0 + f2) - (f0 - f2) * (f0 - f2);
    _coef_d = f1 * (1 - f1);
    _coef_ad = -(f0 - f2) * f1;
}

double cross_simu::CalcuVg()
{
    CalcuCoeff();
    const double ca = _coef_a, cd = _coef_d;
    double Vg = 0;
    for (long q = 0; q < _QTL_n; ++q)
        Vg += ca * (_QTL_ae_var[q] + _QTL_a[q] * _QTL_a[q]) +
              cd * (_QTL_de_var[q] + _QTL_d[q] * _QTL_d[q]) + 2 * _coef_ad * _QTL_a[q] * _QTL_d[q];
    // The pair terms take the products of the single coefficients, which is
    // exact where f0 = f2 (the codes of x and z then uncorrelated); in
    // backcross designs they are the approximation the effect file states.
    for (long k = 0; k < _epi_n; ++k) {
        Vg += ca * ca * _epi_aa[k] * _epi_aa[k] + ca * cd * _epi_ad[k] * _epi_ad[k] +
              cd * ca * _epi_da[k] * _epi_da[k] + cd * cd * _epi_dd[k] * _epi_dd[k];
        Vg += ca * cd * _epi_ade_var[k] + ca * ca * _epi_aae_var[k] + cd * ca * _epi_dae_var[k] +
              cd * cd * _epi_dde_var[k];
    }
    return Vg;
}

void cross_simu::gnrt_exp_rand_eff(double Vg)
{
    // A trait without genetic variance has no phenotypic variance to share
    // out: its contributions would be 0/0.
    if (!(Vg > 0))
        throw "The genetic variance of the simulated trait is 0: give a QTL or an epistatic pair "
              "an effect that this population shows (or, with several environments, an "
              "interaction variance)!";
    if (!std::isfinite(Vg)) throw "The genetic variance of the simulated trait is too large!";
    _Vp = Vg / (1 - _VEn_ratio - _VRp_ratio - _VEr_ratio);
    const double VEn = _Vp * _VEn_ratio, VRp = _Vp * _VRp_ratio, VEr = _Vp * _VEr_ratio;

    StatFunc::gasdev_seq(g_seed, _pheno, _n_obs, VEr);
    if (_env_n > 1)
        StatFunc::gasdev_seq(g_seed, _env_eff, _env_n, VEn);
    else
        _env_eff.assign(1, 0.0);
    if (_rep_n > 1)
        StatFunc::gasdev_seq(g_seed, _rep_eff, _rep_n, VRp);
    else
        _rep_eff.assign(1, 0.0);
    for (long o = 0; o < _n_obs; ++o) {
        _pheno[o] += _mean;
        if (_env_n > 1) _pheno[o] += _env_eff[_env_idx[o]];
        if (_rep_n > 1) _pheno[o] += _rep_eff[_rep_idx[o]];
    }
    for (std::size_t i = 0; i < _outlier_pos.size(); ++i) {
        const long p = _outlier_pos[i];
        if (p < 1 || p > _n_obs) {
            std::ostringstream os;
            os << "The outlier position \"" << p << "\" is invalid!";
            throw os.str();
        }
        _pheno[p - 1] += _outlier_val[i];
    }
}

void cross_simu::gnrt_QTL_rand_eff(bool flag)
{
    long seed = flag ? g_seed : -2551949;
    const long E = _env_n;
    const auto draw = [&](double var, Vec& out) {
        if (E < 2)
            out.assign(1, 0.0);
        else if (var > 0)
            StatFunc::gasdev_seq(seed, out, E, var);
        else
            out.assign(static_cast<std::size_t>(E), 0.0);
    };
    _QTL_ae.assign(static_cast<std::size_t>(_QTL_n), Vec());
    _QTL_de.assign(static_cast<std::size_t>(_QTL_n), Vec());
    for (long q = 0; q < _QTL_n; ++q) {
        draw(_QTL_ae_var[q], _QTL_ae[q]);
        draw(_QTL_de_var[q], _QTL_de[q]);
    }
    for (Mat* m : {&_epi_aae, &_epi_ade, &_epi_dae, &_epi_dde})
        m->assign(static_cast<std::size_t>(_epi_n), Vec());
    for (long k = 0; k < _epi_n; ++k) {
        draw(_epi_aae_var[k], _epi_aae[k]);
        draw(_epi_ade_var[k], _epi_ade[k]);
        draw(_epi_dae_var[k], _epi_dae[k]);
        draw(_epi_dde_var[k], _epi_dde[k]);
    }

    // The codes (x, z) of every QTL in every genotype, once.
    const std::size_t N = static_cast<std::size_t>(_QTL_n);
    std::vector<double> x(_popu.size() * N), z(_popu.size() * N);
    for (std::size_t g = 0; g < _popu.size(); ++g)
        for (std::size_t q = 0; q < N; ++q) {
            const auto& chs = _popu[g][_QTL_chs[q] - 1];
            const long locus = _QTL_locus[q];
            genotype_code(chs[0][locus], chs[1][locus], x[g * N + q], z[g * N + q]);
        }
    // The two QTL of each pair, by name.
    std::vector<std::size_t> qi(static_cast<std::size_t>(_epi_n)), qj(qi);
    for (long k = 0; k < _epi_n; ++k) {
        for (std::size_t q = N; q-- > 0;) {
            if (_QTL_name[q] == _epi_QTL_i[k]) qi[k] = q;
            if (_QTL_name[q] == _epi_QTL_j[k]) qj[k] = q;
        }
    }
    for (long o = 0; o < _n_obs; ++o) {
        const std::size_t g = static_cast<std::size_t>(_geno_idx[o]);
        const long e = E < 2 ? 0 : _env_idx[o];
        const double* xg = x.data() + g * N;
        const double* zg = z.data() + g * N;
        double value = 0;
        for (std::size_t q = 0; q < N; ++q)
            value += xg[q] * (_QTL_a[q] + _QTL_ae[q][e]) + zg[q] * (_QTL_d[q] + _QTL_de[q][e]);
        for (long k = 0; k < _epi_n; ++k) {
            const double xi = xg[qi[k]], zi = zg[qi[k]], xj = xg[qj[k]], zj = zg[qj[k]];
            value += xi * xj * (_epi_aa[k] + _epi_aae[k][e]) + xi * zj * (_epi_ad[k] + _epi_ade[k][e]) +
                     zi * xj * (_epi_da[k] + _epi_dae[k][e]) + zi * zj * (_epi_dd[k] + _epi_dde[k][e]);
        }
        _pheno[o] += value;
        // A mean, effect or outlier value near the range of a double can
        // add up beyond it; the data file would then hold "inf" or "nan".
        if (!std::isfinite(_pheno[o])) {
            std::ostringstream os;
            os << "The simulated phenotype of observation " << (o + 1)
               << " is beyond the range of numbers: the trait mean, the effects or the outlier "
                  "values of the parameter file are too large!";
            throw os.str();
        }
    }
}

void cross_simu::CalcuCtrbu(double Vp)
{
    const double ca = _coef_a, cd = _coef_d;
    const auto share = [Vp](double v) { return Vp > 0 ? v / Vp : 0.0; };
    _QTL_a_rc.assign(static_cast<std::size_t>(_QTL_n), 0.0);
    _QTL_d_rc = _QTL_ae_rc = _QTL_de_rc = _QTL_a_rc;
    for (long q = 0; q < _QTL_n; ++q) {
        // The covariance term 2 cov A D is split equally between A and D, so
        // that the contributions still sum to Vg / Vp.
        const double ad = _coef_ad * _QTL_a[q] * _QTL_d[q];
        _QTL_a_rc[q] = share(ca * _QTL_a[q] * _QTL_a[q] + ad);
        _QTL_d_rc[q] = share(cd * _QTL_d[q] * _QTL_d[q] + ad);
        _QTL_ae_rc[q] = share(ca * _QTL_ae_var[q]);
        _QTL_de_rc[q] = share(cd * _QTL_de_var[q]);
    }
    _epi_aa_rc.assign(static_cast<std::size_t>(_epi_n), 0.0);
    _epi_ad_rc = _epi_da_rc = _epi_dd_rc = _epi_aa_rc;
    _epi_aae_rc = _epi_ade_rc = _epi_dae_rc = _epi_dde_rc = _epi_aa_rc;
    for (long k = 0; k < _epi_n; ++k) {
        _epi_aa_rc[k] = share(ca * ca * _epi_aa[k] * _epi_aa[k]);
        _epi_ad_rc[k] = share(ca * cd * _epi_ad[k] * _epi_ad[k]);
        _epi_da_rc[k] = share(cd * ca * _epi_da[k] * _epi_da[k]);
        _epi_dd_rc[k] = share(cd * cd * _epi_dd[k] * _epi_dd[k]);
        _epi_aae_rc[k] = share(ca * ca * _epi_aae_var[k]);
        _epi_ade_rc[k] = share(ca * cd * _epi_ade_var[k]);
        _epi_dae_rc[k] = share(cd * ca * _epi_dae_var[k]);
        _epi_dde_rc[k] = share(cd * cd * _epi_dde_var[k]);
    }
}
