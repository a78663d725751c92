import { configsHistoryPage } from './ConfigsHistoryGrid.js';
export default configsHistoryPage('tabHWConfigsHistoryvsDXR', 'gridHWConfigsHistoryvsDXR');
