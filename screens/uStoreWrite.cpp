/*
 * Runs a write and turns two kinds of error into a status text and false; other exceptions pass on
 * to the caller.
 */
#include "uStoreWrite.h"

#include "access/uCompany.h"
#include "projects/uProjectTypes.h"
#include "ui/uAppCodeForm.h"

bool RunStoreWrite(TAppCodeForm* AForm, const std::function<void()>& AWrite)
{
    try {
        AWrite();
        return true;
    } catch (const EProjectError& AError) {
        AForm->SetStatus(AError.Message(), true);
    } catch (const ECompanyError& AError) {
        AForm->SetStatus(AError.Message(), true);
    }
    return false;
}
