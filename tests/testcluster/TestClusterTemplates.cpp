#include "TestClusterRoutes.h"

// Index templates (_template).
void RegisterTemplateRoutes(TTestCluster& ACluster, httplib::Server& AServer)
{
  // No routes yet.
  (void)ACluster;
  (void)AServer;
}
