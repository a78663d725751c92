import { configsHistoryPage } from './ConfigsHistoryGrid.js';
export default configsHistoryPage('tabSWConfigsHistoryvsDXR', 'gridSWConfigsHistoryvsDXR');
