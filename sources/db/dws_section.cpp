/*
 * Pairs a mutex with a held flag, changed only under the mutex, so destruction can release it.
 */
#include "sources/db/dws_section.h"

namespace zarvel {

CDwsSection::~CDwsSection()
{
    if (m_entered == 1)
        Leave();
}

void CDwsSection::Enter()
{
    m_section.lock();
    m_entered = 1;
}

void CDwsSection::Leave()
{
    m_entered = 0;
    m_section.unlock();
}

}  // namespace zarvel
