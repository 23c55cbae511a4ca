// The error functions of the C interface.
#include "tarvo_error.h"

#include "VanticError.h"

void tarvo_get_error_message(int32_t error_code, char* buffer, uint32_t size)
{
    try
    {
        VanticError::instance()->getErrorMessage(error_code, buffer, size);
    }
    catch (...)
    {
        // Reading a text never fails visibly.
    }
}

void tarvo_register_error_callback(tarvo_error_callback_t callback, void* user_data)
{
    try
    {
        VanticError::instance()->registerErrorCallback(callback, user_data);
    }
    catch (...)
    {
        // Registering never fails visibly.
    }
}

int32_t tarvo_is_negative_response_error(int32_t error_code)
{
    return VanticError::isNegativeResponseError(error_code) ? 1 : 0;
}
