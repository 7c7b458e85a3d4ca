/*
 * Builds a trait's fitting objects from its observations and designs, holding each in a unique_ptr
 * until it is complete, so that an exception on the way frees it.
 */
#include "mapping/TraitObjects.h"

#include <memory>

#include "mixed_model/Hend3_Permu.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"

namespace TraitObjects {

Hend3_ST* NewHend3(const std::vector<double>& y, const Matrix& X, const Matrix* U,
                   long permutations)
{
    std::unique_ptr<Hend3_ST> obj;
    if (permutations <= 0)
        obj.reset(new Hend3_ST());
    else
        obj.reset(new Hend3_Permu(permutations));
    obj->PushBackY(y);
    // The observations go in before Init and the designs after it, X ahead of U.
    obj->Init();
    obj->PushBackX(X);
    if (U != nullptr) obj->PushBackX(*U);
    return obj.release();
}

mixed_model* NewMixedModel(const std::vector<double>& y, const Matrix& X, const Matrix* U)
{
    std::unique_ptr<mixed_model> mdl(new mixed_model());
    mdl->import_data(y);
    mdl->push_back_X(X);
    if (U != nullptr) mdl->push_back_U(*U);
    mdl->set_method(1, 1, 1);
    return mdl.release();
}

}  // namespace TraitObjects
