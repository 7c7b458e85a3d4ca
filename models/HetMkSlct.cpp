#include "models/HetMkSlct.h"

#include <sstream>
#include <string>

HetMkSlct::HetMkSlct(data* popu) : mk_slct(popu), mk_slct_D() {}

HetMkSlct::HetMkSlct() : mk_slct(), mk_slct_D() {}

HetMkSlct::~HetMkSlct() = default;

void HetMkSlct::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    if (itvl < 1 || itvl >= _mk_num) {
        std::ostringstream os;
        os << "Interval " << itvl << " is not a marker interval of the map! HetMkSlct::ItvlCoeffMat";
        throw os.str();
    }
    // Serial number itvl is the left marker, so the markers' columns are
    // itvl - 1 and itvl.
    block.resize(2);
    block[0] = _X_mk_D[t][itvl - 1];
    block[1] = _X_mk_D[t][itvl];
}
