/*
 * Builds the store from the frame up; the members must stay declared in this order, because each
 * part is constructed from earlier ones.
 */
#include "uProjectRepository.h"

TProjectRepository::TProjectRepository(TDbConnection* AConnection)
    : FFrame(std::make_unique<TProjectStoreFrame>(AConnection)),
      FBoard(std::make_unique<TProjectBoardStore>(*FFrame)),
      FTasks(std::make_unique<TProjectTaskStore>(*FFrame, *FBoard)),
      FBillings(std::make_unique<TProjectBillingStore>(*FFrame, *FBoard, *FTasks))
{
}

TProjectRepository::~TProjectRepository() = default;
