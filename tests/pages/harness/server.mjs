// The page tests' site: a server on a port the system picks.
import { startRouteServer } from '../../support/route_server.mjs';

export const startServer = (options) => startRouteServer(options);
