// The error functions of the C interface.
#include "tarvo_error.h"

#include "VanticBoundary.h"
#include "VanticError.h"

void tarvo_get_error_message(int32_t error_code, char* buffer, uint32_t size)
{
    // Reading a text never fails visibly.
    VanticBoundary::silent([=] { VanticError::instance()->getErrorMessage(error_code, buffer, size); });
}

void tarvo_register_error_callback(tarvo_error_callback_t callback, void* user_data)
{
    // Registering never fails visibly.
    VanticBoundary::silent([=] { VanticError::instance()->registerErrorCallback(callback, user_data); });
}

int32_t tarvo_is_negative_response_error(int32_t error_code)
{
    return VanticError::isNegativeResponseError(error_code) ? 1 : 0;
}
