/*
 * Returns a receive envelope to its unattached state; the packet pointer is dropped without
 * freeing the memory.
 */
#include "net/BaseStructRecv.h"

namespace NetDriver {

void BaseStructRecv::Clear() {
    m_iMsgID = -1;
    m_mOffset = 0;
    m_mLength = 0;
    m_pInterop = nullptr;
    m_mObj = nullptr;
}

}  // namespace NetDriver
